// Mode geometry of the framebuffer and the record of where it changed.
#include "console/framebuffer.h"

#include <algorithm>

namespace stundenring {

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
    publish({0, 0, width, height});
}

void Framebuffer::publish(const PixelRect& changed) {
    ++generation;
    const int left = std::max(changed.x, 0), top = std::max(changed.y, 0);
    const PixelRect inside{left, top, std::min(changed.right(), width) - left,
                           std::min(changed.bottom(), height) - top};
    changes_[generation % changes_.size()] = Change{generation, inside};
}

std::vector<PixelRect> Framebuffer::damage_since(std::uint64_t since) const {
    if (since >= generation) return {};
    const PixelRect whole{0, 0, width, height};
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
        if (!bands.empty() && area.y <= bands.back().bottom()) {
            bands.back() = bands.back().united(area);
        } else {
            bands.push_back(area);
        }
    }
    return bands;
}

}  // namespace stundenring
