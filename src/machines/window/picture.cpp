// The window's letterbox geometry and its decisions on presenting.
#include "machines/window/picture.h"

#include <algorithm>
#include <cstring>

namespace stundenring::window {

Rect picture_rect(Size area) {
    if (area.width <= 0 || area.height <= 0) return {};
    const std::int64_t w = area.width, h = area.height;
    // Wider than 4:3: bars left and right; else above and below.
    if (w * picture_shape.height > h * picture_shape.width) {
        const int width = static_cast<int>(h * picture_shape.width / picture_shape.height);
        return {(area.width - width) / 2, 0, width, area.height};
    }
    const int height = static_cast<int>(w * picture_shape.height / picture_shape.width);
    return {0, (area.height - height) / 2, area.width, height};
}

std::optional<Point> framebuffer_point(Point point, Size window, int framebuffer_height,
                                       bool nearest) {
    const Rect picture = picture_rect(window);
    if (picture.width == 0 || picture.height == 0 || framebuffer_height <= 0) return std::nullopt;
    const bool inside = point.x >= picture.x && point.x < picture.x + picture.width &&
                        point.y >= picture.y && point.y < picture.y + picture.height;
    if (!inside && !nearest) return std::nullopt;
    const std::int64_t x =
        std::clamp(point.x, picture.x, picture.x + picture.width - 1) - picture.x;
    const std::int64_t y =
        std::clamp(point.y, picture.y, picture.y + picture.height - 1) - picture.y;
    return Point{static_cast<int>(x * Framebuffer::width / picture.width),
                 static_cast<int>(y * framebuffer_height / picture.height)};
}

int window_scale(Size desktop) {
    return std::max(
        {1, std::min(desktop.width / picture_shape.width, desktop.height / picture_shape.height)});
}

bool present_due(bool changed, std::int64_t now_ns, std::int64_t last_present_ns,
                 std::int64_t deadline_ns) {
    return changed && (now_ns - last_present_ns >= frame_ns || deadline_ns - now_ns > frame_ns);
}

bool UploadedCopy::take(const Framebuffer& screen) {
    const bool same = known_ && height_ == screen.height &&
                      pixels_.size() == screen.pixels.size() &&
                      std::memcmp(pixels_.data(), screen.pixels.data(), pixels_.size()) == 0;
    known_ = true;
    generation_ = screen.generation;
    height_ = screen.height;
    if (!same) pixels_ = screen.pixels;
    return !same;
}

}  // namespace stundenring::window
