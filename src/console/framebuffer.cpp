// Mode geometry of the framebuffer, reading its cells, and the record of where it changed.
#include "console/framebuffer.h"

#include <algorithm>

namespace stundenring {

// Sizes the pixel and cell arrays for a video mode, picks two colours for cells a drawing covers,
// and records which areas changed. Each publish takes the next generation number and stores its
// area in a ring, from which damage_since collects what a reader has missed and joins it into
// bands. An empty rectangle must not take part in a union, since its position would stretch the
// result.
PixelRect PixelRect::united(const PixelRect& other) const {
    if (empty()) return other;
    if (other.empty()) return *this;
    const int left = std::min(x, other.x), top = std::min(y, other.y);
    return {left, top, std::max(right(), other.right()) - left,
            std::max(bottom(), other.bottom()) - top};
}

void Framebuffer::enter(VideoMode new_mode) {
    mode = new_mode;
    switch (new_mode) {
        case VideoMode::vga_640x480:
            height = 480;
            cell_height = 16;
            break;
        case VideoMode::ega_640x350:
            height = 350;
            cell_height = 14;
            break;
        case VideoMode::text_80x25:
            height = 400;
            cell_height = 16;
            break;
    }
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    cells.assign(static_cast<std::size_t>(columns) * rows(), Cell{});
    // Comes after the new height is set, because publish clips to it. The generation counts on
    // across modes, so readers see the whole screen as changed.
    publish({0, 0, width, height});
}

Cell Framebuffer::read_drawing(int column, int row) const {
    std::array<int, 16> counts{};
    for (int y = 0; y < cell_height; ++y) {
        const std::uint8_t* line = row_pixels(row * cell_height + y) + column * cell_width;
        for (int x = 0; x < cell_width; ++x)
            ++counts[line[x] & 15];
    }
    int most = -1, other = -1;
    for (int c = 0; c < 16; ++c) {
        if (counts[c] == 0) continue;
        // On equal counts the lower colour index stays ahead.
        if (most < 0 || counts[c] > counts[most]) {
            // The former leader becomes the runner-up: with counts of 20, 100 and 8 for colours 0,
            // 4 and 15, the result is 4 and then 0.
            other = most;
            most = c;
        } else if (other < 0 || counts[c] > counts[other]) {
            other = c;
        }
    }
    const auto most_colour = static_cast<std::uint8_t>(most);
    if (other < 0) return Cell{' ', most_colour, most_colour, true};
    return Cell{0, most_colour, static_cast<std::uint8_t>(other), false};
}

void Framebuffer::publish(const PixelRect& changed) {
    ++generation;
    const int left = std::max(changed.x, 0), top = std::max(changed.y, 0);
    // An area wholly off the screen gets a width or height of zero or less; it still uses up a
    // generation, but damage_since skips it.
    const PixelRect inside{left, top, std::min(changed.right(), width) - left,
                           std::min(changed.bottom(), height) - top};
    changes_[generation % changes_.size()] = Change{generation, inside};
}

std::vector<PixelRect> Framebuffer::damage_since(std::uint64_t since) const {
    if (since >= generation) return {};
    const PixelRect whole{0, 0, width, height};
    // Older records have been overwritten in the ring.
    if (generation - since > changes_.size()) return {whole};
    std::vector<PixelRect> areas;
    for (std::uint64_t g = since + 1; g <= generation; ++g) {
        const Change& change = changes_[g % changes_.size()];
        if (change.generation != g) return {whole};  // moved without a record
        if (!change.area.empty()) areas.push_back(change.area);
    }
    // Bands: areas that share or touch a pixel row become one.
    std::sort(areas.begin(), areas.end(),
              [](const PixelRect& a, const PixelRect& b) { return a.y < b.y; });
    std::vector<PixelRect> bands;
    for (const PixelRect& area : areas) {
        // bottom() is one past the last row, so equality means the areas touch.
        if (!bands.empty() && area.y <= bands.back().bottom()) {
            bands.back() = bands.back().united(area);
        } else {
            bands.push_back(area);
        }
    }
    return bands;
}

}  // namespace stundenring
