// Reads a text cell of the framebuffer back as its CP437 byte and colours by matching the font.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "console/framebuffer.h"

namespace stundenring {

struct Cell {
    std::uint8_t byte = ' ';
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    // False for a cell whose pixels are no glyph in two colours (circles, lines, box frames):
    // then byte is 0 and foreground is the colour most of its pixels have.
    bool is_glyph = true;
    bool operator==(const Cell&) const = default;
};

class CellReader {
public:
    CellReader();
    // The cell at (column, row), both counted from 1 and inside the framebuffer's grid.
    Cell read(const Framebuffer& screen, int column, int row) const;

private:
    using Bitmap = std::array<std::uint8_t, 16>;
    struct BitmapHash {
        std::size_t operator()(const Bitmap& bitmap) const;
    };
    using GlyphIndex = std::unordered_map<Bitmap, std::uint8_t, BitmapHash>;
    const GlyphIndex& index_for(int cell_height) const;
    GlyphIndex index_14_;
    GlyphIndex index_16_;
};

}  // namespace stundenring
