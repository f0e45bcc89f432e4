// The 8-pixel-wide CP437 fonts of the two graphics modes, generated at build time.
#pragma once

#include <cstdint>

namespace stundenring {

extern const std::uint8_t glyphs_8x14[256 * 14];
extern const std::uint8_t glyphs_8x16[256 * 16];

// The glyphs without ink, in both fonts: 0, the blank and the non-breaking blank.
constexpr bool is_blank_glyph(std::uint8_t code) {
    return code == 0 || code == ' ' || code == 0xFF;
}

// One font: rows of 8 pixels, bit 7 the leftmost.
class Font {
public:
    explicit Font(int height) : height_(height), rows_(height == 16 ? glyphs_8x16 : glyphs_8x14) {}
    int height() const { return height_; }
    std::uint8_t row(std::uint8_t code, int y) const { return rows_[code * height_ + y]; }

private:
    int height_;
    const std::uint8_t* rows_;
};

}  // namespace stundenring
