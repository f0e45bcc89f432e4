// Makes the README's pictures: the window's picture from the virtual machine, and a tmux
// capture of the terminal presentation drawn with the program's own font.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/font.h"
#include "machines/virtual/png_writer.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

// Draws one of two pictures, chosen by the first argument, and writes it as a PNG. The window's
// picture comes from a program run on the virtual machine, whose screen is copied row by row into
// a taller framebuffer. The terminal's picture comes from a capture that is first parsed into rows
// of cells and then painted glyph by glyph. Both paths end in a framebuffer of palette indices and
// give 0 or 1, which main passes on as the exit status; wrong arguments give 2.
constexpr LocalDateTime picture_time{CalendarDate{24, 12, 1995}, TimeOfDay{14, 7, 31, 0}};

// The overview after all rows are drawn, stretched to 4:3 as the window shows 640x350.
int window_picture(const std::string& path) {
    testing::VirtualProgram program(picture_time);
    program.run_passes(22);
    const Framebuffer& screen = program.machine.screen();
    Framebuffer shown;
    shown.enter(VideoMode::vga_640x480);
    for (int y = 0; y < shown.height; ++y) {
        // Integer division picks the source row, so some rows are shown twice: of 350 rows
        // stretched to 480, shown rows 0 and 1 both take row 0, and row 479 takes 479 * 350 / 480
        // = 349, the last one.
        const std::uint8_t* from = screen.row_pixels(y * screen.height / shown.height);
        std::copy(from, from + Framebuffer::width, shown.row_pixels(y));
    }
    return write_png(shown, path) ? 0 : 1;
}

// Colours here are EGA indices from 0 to 15, already converted from SGR numbers. In the cells that
// read_capture makes, the character is a CP437 code and not a Unicode one.
struct TerminalCell {
    char32_t character = U' ';
    int foreground = 7, background = 0;
};

// Reads `tmux capture-pane -p -e` output: text with SGR colour sequences.
std::vector<std::vector<TerminalCell>> read_capture(std::istream& in) {
    std::vector<std::vector<TerminalCell>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<TerminalCell> row;
        int foreground = 7, background = 0;
        bool bold = false;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                const std::size_t end = line.find('m', i);
                // A sequence without its end stops this line, but the cells read before it are
                // kept.
                if (end == std::string::npos) break;
                std::vector<int> codes;
                // For ESC[1;31m at i = 0 the m is at 6, so four characters from 2 on are taken:
                // 1;31.
                std::stringstream parameters(line.substr(i + 2, end - i - 2));
                for (std::string code; std::getline(parameters, code, ';');) {
                    codes.push_back(code.empty() ? 0 : std::stoi(code));
                }
                // A bare ESC[m has no parameter to read and means a reset, as an empty parameter
                // does.
                if (codes.empty()) codes.push_back(0);
                for (std::size_t k = 0; k < codes.size(); ++k) {
                    const int c = codes[k];
                    // The terminal's colour n is EGA colour n with red and blue swapped back.
                    const auto ega = [](int n) {
                        // Bits 0 and 2 change places while bits 1 and 3 stay: red 1 becomes 4,
                        // yellow 3 becomes 6, and blue 4 becomes 1.
                        return ((n & 1) << 2) | (n & 2) | ((n & 4) >> 2) | (n & 8);
                    };
                    if (c == 0) {
                        foreground = 7, background = 0, bold = false;
                    } else if (c == 1) {
                        bold = true;
                    } else if (c >= 30 && c <= 37) {
                        foreground = ega(c - 30);
                    } else if (c >= 90 && c <= 97) {
                        foreground = ega(c - 90) | 8;
                    } else if (c >= 40 && c <= 47) {
                        background = ega(c - 40);
                    } else if (c >= 100 && c <= 107) {
                        background = ega(c - 100) | 8;
                    } else if ((c == 38 || c == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
                        (c == 38 ? foreground : background) = ega(codes[k + 2] & 15);
                        // Steps over the 5 and the colour index. Otherwise the index would be read
                        // as a code of its own, and the 1 in 38;5;1 would turn bold on.
                        k += 2;
                    } else if (c == 39) {
                        foreground = 7;
                    } else if (c == 49) {
                        background = 0;
                    }
                }
                i = end + 1;
                continue;
            }
            // One UTF-8 character.
            const auto byte = static_cast<unsigned char>(line[i]);
            // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three. If the line ends
            // too early, substr returns what is there and i moves past the end, which stops the
            // loop.
            const int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            const std::string utf8 = line.substr(i, static_cast<std::size_t>(length));
            const std::string cp437 = utf8_to_cp437(utf8);
            TerminalCell cell;
            // The cast to unsigned char keeps codes from 0x80 up from turning negative where char
            // is signed. What CP437 lacks is drawn as a question mark.
            cell.character = cp437.empty() ? U'?' : static_cast<unsigned char>(cp437[0]);
            // Bold shows as the bright colour, 7 as 15. It is applied to the cell and not when the
            // code is read, so that 1;31 and 31;1 give the same result.
            cell.foreground = bold && foreground < 8 ? foreground | 8 : foreground;
            cell.background = background;
            row.push_back(cell);
            i += static_cast<std::size_t>(length);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int terminal_picture(const std::string& capture_path, const std::string& path) {
    std::ifstream in(capture_path);
    if (!in) return 1;
    const auto rows = read_capture(in);
    Framebuffer picture;
    picture.enter(VideoMode::text_80x25);
    const Font font(16);
    // Rows past 25 and columns past 80 are dropped, since the pixel positions below are worked out
    // without a further check.
    for (std::size_t r = 0; r < rows.size() && r < 25; ++r) {
        for (std::size_t c = 0; c < rows[r].size() && c < 80; ++c) {
            const TerminalCell& cell = rows[r][c];
            for (int y = 0; y < 16; ++y) {
                // The cell in row 2, column 3 has its line y = 5 in pixel row 37, starting at
                // pixel 24.
                std::uint8_t* pixels = picture.row_pixels(static_cast<int>(r) * 16 + y) + c * 8;
                const std::uint8_t bits = font.row(static_cast<std::uint8_t>(cell.character), y);
                for (int x = 0; x < 8; ++x) {
                    // The highest bit is the leftmost pixel. Both set and clear bits are written,
                    // so the background is painted along with the glyph.
                    pixels[x] = static_cast<std::uint8_t>(bits & (0x80u >> x) ? cell.foreground
                                                                              : cell.background);
                }
            }
        }
    }
    return write_png(picture, path) ? 0 : 1;
}

}  // namespace
}  // namespace stundenring

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "window") return stundenring::window_picture(args[1]);
    if (args.size() == 3 && args[0] == "terminal") {
        return stundenring::terminal_picture(args[1], args[2]);
    }
    std::cerr << "usage: screenshots window OUT.png | screenshots terminal CAPTURE OUT.png\n";
    return 2;
}
