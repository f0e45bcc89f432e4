// The window's letterbox geometry and its decisions on presenting.
#include "machines/window/picture.h"

#include <algorithm>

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

int stretched_source(int index, int source, int target) {
    const std::uint32_t step = (static_cast<std::uint32_t>(source) << 16) / target;
    return static_cast<int>((step / 2 + step * static_cast<std::uint32_t>(index)) >> 16);
}

PictureStretch::PictureStretch(int framebuffer_height, const Rect& picture)
    : picture_(picture), framebuffer_height_(framebuffer_height) {
    for (int x = 0; x < picture.width; ++x)
        source_column_.push_back(stretched_source(x, Framebuffer::width, picture.width));
    for (int y = 0; y < picture.height; ++y)
        source_row_.push_back(stretched_source(y, framebuffer_height, picture.height));
}

namespace {

// The first of the picture's lines (columns or rows) showing a source line at or after `line`.
int first_showing(const std::vector<int>& source_lines, int line) {
    return static_cast<int>(std::lower_bound(source_lines.begin(), source_lines.end(), line) -
                            source_lines.begin());
}

}  // namespace

Rect PictureStretch::window_area(const PixelRect& area) const {
    if (area.empty()) return {};
    const int left = first_showing(source_column_, area.x);
    const int right = first_showing(source_column_, area.right());
    const int top = first_showing(source_row_, area.y);
    const int bottom = first_showing(source_row_, area.bottom());
    if (right <= left || bottom <= top) return {};
    return {picture_.x + left, picture_.y + top, right - left, bottom - top};
}

void PictureStretch::paint(const Framebuffer& screen, const Rect& window_area,
                           const std::array<std::uint32_t, 16>& colours, std::uint32_t* window,
                           int pitch) const {
    const int left = window_area.x - picture_.x, top = window_area.y - picture_.y;
    const std::uint32_t* painted = nullptr;  // the last row painted, and what it shows
    int painted_source = -1;
    for (int y = top; y < top + window_area.height; ++y) {
        std::uint32_t* line =
            window + static_cast<std::ptrdiff_t>(picture_.y + y) * pitch + picture_.x + left;
        const int source_y = source_row_[y];
        if (source_y == painted_source) {
            // A stretched row repeats the one above it.
            std::copy(painted, painted + window_area.width, line);
            continue;
        }
        const std::uint8_t* source = screen.row_pixels(source_y);
        const int* columns = source_column_.data() + left;
        for (int x = 0; x < window_area.width; ++x)
            line[x] = colours[source[columns[x]] & 0x0F];
        painted = line;
        painted_source = source_y;
    }
}

}  // namespace stundenring::window
