// Finding the changed area of the framebuffer and converting it to the canvas's colours.
#include "machines/web/canvas_image.h"

#include <algorithm>
#include <cstring>

namespace stundenring::web {

namespace {

// Keeps a copy of the palette indices last converted and compares new rows with it to find one box
// around all changes. Only that box is converted to RGBA and copied into the indices, so both
// buffers always describe the same picture. The framebuffer's generation number limits which rows
// are compared at all.
constexpr int width = Framebuffer::width;

}  // namespace

std::optional<window::Rect> CanvasImage::update(const Framebuffer& screen) {
    const int height = screen.height;
    const auto size = static_cast<std::size_t>(width) * height;
    const bool whole = !known_ || height_ != height || indices_.size() != size;
    // Saved before generation_ is overwritten, since damage_since() needs the generation of the
    // previous update.
    const std::uint64_t shown_generation = generation_;
    known_ = true;
    generation_ = screen.generation;
    height_ = height;
    if (whole) {
        indices_.assign(size, 0xFF);  // no palette index: every pixel differs
        rgba_.assign(size * 4, 0xFF);
    }
    // An empty box: the first differing row sets all four edges, and bottom stays -1 when there is
    // none.
    int top = height, bottom = -1, left = width, right = -1;
    const auto compare_row = [&](int y) {
        const std::uint8_t* now = screen.row_pixels(y);
        const std::uint8_t* was = indices_.data() + static_cast<std::size_t>(y) * width;
        // Also guards the two scans below, which have no bounds check and stop only at a differing
        // pixel.
        if (std::memcmp(now, was, width) == 0) return;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        int first = 0;
        while (now[first] == was[first]) ++first;
        int last = width - 1;
        while (now[last] == was[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    };
    // Only the pixel rows the framebuffer says changed since the last update are compared.
    const std::vector<PixelRect> bands = whole ? std::vector<PixelRect>{{0, 0, width, height}}
                                               : screen.damage_since(shown_generation);
    for (const PixelRect& band : bands) {
        for (int y = std::max(band.y, 0); y < std::min(band.bottom(), height); ++y)
            compare_row(y);
    }
    if (bottom < 0) return std::nullopt;

    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* source = screen.row_pixels(y);
        std::uint8_t* copy = indices_.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* target = rgba_.data() + (static_cast<std::size_t>(y) * width + left) * 4;
        for (int x = left; x <= right; ++x, target += 4) {
            // The mask keeps the index within the palette's 16 entries.
            const Rgb& colour = ega_palette[source[x] & 0x0F];
            target[0] = colour.r;
            target[1] = colour.g;
            target[2] = colour.b;
            target[3] = 0xFF;
            copy[x] = source[x];
        }
    }
    // Both edges are inclusive: left 8 and right 15 make a width of 8.
    return window::Rect{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace stundenring::web
