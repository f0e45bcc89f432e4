// Font matching for the screen reader and the terminal presentation.
#include "console/cell_reader.h"

#include <string_view>

#include "console/font.h"

namespace stundenring {

namespace {

// Several codes share a bitmap (0, 32 and 255 are all blank); the first listed wins, so the
// reader prefers the byte a program would have printed.
constexpr std::array<std::uint8_t, 256> codes_by_preference = [] {
    std::array<std::uint8_t, 256> codes{};
    int n = 0;
    // The four groups hold 95, 127, 31 and 3 codes, 256 together, so each code appears once and
    // the array is exactly filled.
    for (int c = 32; c < 127; ++c)
        codes[n++] = static_cast<std::uint8_t>(c);
    for (int c = 128; c < 255; ++c)
        codes[n++] = static_cast<std::uint8_t>(c);
    for (int c = 1; c < 32; ++c)
        codes[n++] = static_cast<std::uint8_t>(c);
    codes[n++] = 127;
    codes[n++] = 255;
    codes[n++] = 0;
    return codes;
}();

}  // namespace

std::size_t CellReader::BitmapHash::operator()(const Bitmap& bitmap) const {
    // Hashes all 16 bytes, unused rows included, so those must hold the same value in every bitmap
    // that is built.
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bitmap.data()), bitmap.size()));
}

CellReader::CellReader() {
    for (const int height : {14, 16}) {
        const Font font(height);
        GlyphIndex& index = height == 14 ? index_14_ : index_16_;
        for (const std::uint8_t code : codes_by_preference) {
            // Zeroed first because 14-pixel glyphs leave the last two bytes unset; the bitmap
            // built in read starts the same way, so the two can compare equal.
            Bitmap bitmap{};
            for (int y = 0; y < height; ++y)
                bitmap[y] = font.row(code, y);
            // emplace keeps an entry that is already there, which is what makes the order of
            // codes_by_preference decide between equal glyphs.
            index.emplace(bitmap, code);
        }
    }
}

const CellReader::GlyphIndex& CellReader::index_for(int cell_height) const {
    return cell_height == 16 ? index_16_ : index_14_;
}

Cell CellReader::read(const Framebuffer& screen, int column, int row) const {
    const int h = screen.cell_height;
    const int x0 = (column - 1) * Framebuffer::cell_width;
    const int y0 = (row - 1) * h;

    // Counts the pixels of each colour to find the two most frequent. One colour means a blank,
    // two may be a glyph, and more cannot be one.
    std::array<int, 16> counts{};
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* line = screen.row_pixels(y0 + y) + x0;
        for (int x = 0; x < Framebuffer::cell_width; ++x)
            ++counts[line[x] & 15];
    }
    int colours = 0;
    int most = -1, other = -1;
    for (int c = 0; c < 16; ++c) {
        if (counts[c] == 0) continue;
        ++colours;
        // A new leader pushes the old one into second place. On a tie the lower colour number
        // stays ahead: 64 pixels each of 0 and 7 give most = 0 and other = 7.
        if (most < 0 || counts[c] > counts[most]) {
            other = most;
            most = c;
        } else if (other < 0 || counts[c] > counts[other]) {
            other = c;
        }
    }
    const auto most_colour = static_cast<std::uint8_t>(most);
    // A plain cell reads as a space with both colours the same, since nothing shows which one was
    // the foreground.
    if (colours == 1) return Cell{' ', most_colour, most_colour, true};
    const auto other_colour = static_cast<std::uint8_t>(other);
    if (colours == 2) {
        const GlyphIndex& index = index_for(h);
        // A glyph is drawn in the foreground on the background; try either colour as the
        // foreground, and prefer the reading on the usual black background.
        const auto lookup = [&](std::uint8_t fg) {
            Bitmap bitmap{};
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* line = screen.row_pixels(y0 + y) + x0;
                std::uint8_t bits = 0;
                for (int x = 0; x < Framebuffer::cell_width; ++x) {
                    // The leftmost pixel is the highest bit: x = 0 sets 0x80 and x = 7 sets 0x01.
                    if (line[x] == fg) bits |= static_cast<std::uint8_t>(0x80u >> x);
                }
                bitmap[y] = bits;
            }
            const auto found = index.find(bitmap);
            return found == index.end() ? -1 : int{found->second};
        };
        // Black is tried as the foreground only second. If neither colour is black, the rarer one
        // goes first.
        const std::uint8_t first = other_colour == 0 ? most_colour : other_colour;
        const std::uint8_t second = first == most_colour ? other_colour : most_colour;
        if (const int code = lookup(first); code >= 0) {
            return Cell{static_cast<std::uint8_t>(code), first, second, true};
        }
        if (const int code = lookup(second); code >= 0) {
            return Cell{static_cast<std::uint8_t>(code), second, first, true};
        }
    }
    // Reached with three or more colours, or when neither reading matches a glyph. The false flag
    // sets this apart from a real code 0.
    return Cell{0, most_colour, other_colour, false};
}

}  // namespace stundenring
