// Reads a text cell of the framebuffer back as its CP437 byte and colours by matching the font.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "console/framebuffer.h"

namespace stundenring {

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
