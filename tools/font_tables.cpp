// Build tool: turns a Terminus CP437 BDF font into the C++ glyph table the console draws with.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int glyph_count = 256;
// CP437 code points this font does not have, and the glyph each is drawn from.
constexpr int bullet = 7;  // drawn as the inverse of 8, the inverse bullet
constexpr int inverse_bullet = 8;
constexpr int double_note = 14;  // drawn as 13, the single note
constexpr int single_note = 13;

struct Font {
    int height = 0;
    int ascent = 0;
    std::vector<std::vector<unsigned>> rows;  // [code][row], bit 7 the leftmost pixel
    std::vector<bool> present;
};

bool read_bdf(std::istream& in, int height, Font& font, std::string& error) {
    font.height = height;
    font.rows.assign(glyph_count, std::vector<unsigned>(height, 0));
    font.present.assign(glyph_count, false);
    int descent = -1;
    std::string line;
    int code = -1;
    int bbx_w = 0, bbx_h = 0, bbx_x = 0, bbx_y = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FONT_ASCENT") {
            words >> font.ascent;
        } else if (key == "FONT_DESCENT") {
            words >> descent;
        } else if (key == "ENCODING") {
            words >> code;
        } else if (key == "BBX") {
            words >> bbx_w >> bbx_h >> bbx_x >> bbx_y;
        } else if (key == "BITMAP") {
            if (font.ascent + descent != height) {
                error = "cell height " + std::to_string(font.ascent + descent) + ", expected " +
                        std::to_string(height);
                return false;
            }
            if (bbx_w != 8 || bbx_x != 0) {
                error = "glyph " + std::to_string(code) + " is not 8 pixels wide";
                return false;
            }
            // Row 0 of the cell is the top of the ascent; the box's bottom sits bbx_y above
            // the baseline.
            const int top = font.ascent - (bbx_y + bbx_h);
            for (int r = 0; r < bbx_h; ++r) {
                if (!std::getline(in, line)) break;
                const unsigned bits = static_cast<unsigned>(std::stoul(line, nullptr, 16));
                const int y = top + r;
                if (code >= 0 && code < glyph_count && y >= 0 && y < height) {
                    font.rows[code][y] = bits & 0xFFu;
                }
            }
            if (code >= 0 && code < glyph_count) font.present[code] = true;
            code = -1;
        }
    }
    if (descent < 0 || font.ascent <= 0) {
        error = "no FONT_ASCENT/FONT_DESCENT";
        return false;
    }
    return true;
}

void add_stand_ins(Font& font) {
    // Glyph 0 of this font is a dotted box; the console shows byte 0 as a blank.
    font.rows[0].assign(font.height, 0);
    if (!font.present[bullet] && font.present[inverse_bullet]) {
        for (int y = 0; y < font.height; ++y) {
            font.rows[bullet][y] = ~font.rows[inverse_bullet][y] & 0xFFu;
        }
    }
    if (!font.present[double_note] && font.present[single_note]) {
        font.rows[double_note] = font.rows[single_note];
    }
}

void write_table(std::ostream& out, const Font& font) {
    out << "// Generated from a Terminus CP437 font (SIL Open Font License 1.1). Do not edit.\n"
        << "#include \"console/font.h\"\n\n"
        << "namespace stundenring {\n\n"
        << "extern const std::uint8_t glyphs_8x" << font.height << "[256 * " << font.height
        << "] = {\n";
    char hex[8];
    for (int code = 0; code < glyph_count; ++code) {
        out << "   ";
        for (int y = 0; y < font.height; ++y) {
            std::snprintf(hex, sizeof hex, "0x%02X", font.rows[code][y]);
            out << ' ' << hex << ',';
        }
        out << "  // " << code << "\n";
    }
    out << "};\n\n}  // namespace stundenring\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: font_tables FONT.bdf HEIGHT OUT.cpp\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "font_tables: cannot read " << argv[1] << "\n";
        return 1;
    }
    Font font;
    std::string error;
    if (!read_bdf(in, std::stoi(argv[2]), font, error)) {
        std::cerr << "font_tables: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    add_stand_ins(font);
    std::ofstream out(argv[3]);
    write_table(out, font);
    return out ? 0 : 1;
}
