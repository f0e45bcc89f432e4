// The window's letterbox geometry and the stretch of the framebuffer onto it.
#include "machines/window/picture.h"

#include <algorithm>

namespace stundenring::window {

// Fits the largest rectangle of picture_shape's proportions into the area and centres it.
// Divisions truncate, so an odd leftover pixel goes to the right or bottom bar. An area without
// width or height gives an empty Rect, which framebuffer_point answers with nullopt.
Rect picture_rect(Size area) {
    if (area.width <= 0 || area.height <= 0) return {};
    // Taken in 64 bits so the products below cannot overflow. At 4:3, an area of 1000x600 compares
    // 3000 with 2400, so the picture is 800 wide with bars of 100 at each side.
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
    return framebuffer_point(point, picture_rect(window), framebuffer_height, nearest);
}

std::optional<Point> framebuffer_point(Point point, const Rect& picture, int framebuffer_height,
                                       bool nearest) {
    // Besides the divisions below, this guards std::clamp, whose upper bound must not lie under
    // its lower one.
    if (picture.width == 0 || picture.height == 0 || framebuffer_height <= 0) return std::nullopt;
    const bool inside = point.x >= picture.x && point.x < picture.x + picture.width &&
                        point.y >= picture.y && point.y < picture.y + picture.height;
    if (!inside && !nearest) return std::nullopt;
    // With `nearest`, a point in the bars or outside the window moves to the closest picture
    // pixel. The offset is at most width - 1, so the scaled result stays below Framebuffer::width.
    const std::int64_t x =
        std::clamp(point.x, picture.x, picture.x + picture.width - 1) - picture.x;
    const std::int64_t y =
        std::clamp(point.y, picture.y, picture.y + picture.height - 1) - picture.y;
    return Point{static_cast<int>(x * Framebuffer::width / picture.width),
                 static_cast<int>(y * framebuffer_height / picture.height)};
}

// A frame larger than the desktop leaves 0, never a negative size.
Size room_inside_frame(Size desktop, const Frame& frame) {
    return {std::max(desktop.width - frame.left - frame.right, 0),
            std::max(desktop.height - frame.top - frame.bottom, 0)};
}

// The largest whole multiple of picture_shape that fits in both directions. It is 1 even where the
// shape itself does not fit, so opening_window_size handles small desktops before asking for it.
int window_scale(Size desktop) {
    return std::max(
        {1, std::min(desktop.width / picture_shape.width, desktop.height / picture_shape.height)});
}

Size minimum_window_size(Size desktop) {
    if (desktop.width >= picture_shape.width && desktop.height >= picture_shape.height)
        return picture_shape;
    const Rect fits = picture_rect(desktop);
    // An empty desktop still gives a window of one pixel by one.
    return {std::max(fits.width, 1), std::max(fits.height, 1)};
}

Size opening_window_size(Size desktop) {
    const Size minimum = minimum_window_size(desktop);
    if (minimum != picture_shape) return minimum;
    const int scale = window_scale(desktop);
    return {picture_shape.width * scale, picture_shape.height * scale};
}

int stretched_source(int index, int source, int target) {
    const std::uint32_t step = (static_cast<std::uint32_t>(source) << 16) / target;
    return static_cast<int>((step / 2 + step * static_cast<std::uint32_t>(index)) >> 16);
}

SourceSpan source_span(int index, int source, int target) {
    if (target >= source) return {stretched_source(index, source, target), {256}};
    // In units of 1/(source*target): the picture line covers [index*source, (index+1)*source),
    // framebuffer line j covers [j*target, (j+1)*target).
    const std::int64_t begin = static_cast<std::int64_t>(index) * source, end = begin + source;
    SourceSpan span{static_cast<int>(begin / target), {}};
    int given = 0;  // weights are differences of rounded running shares, so they add up to 256
    for (std::int64_t line = span.first; line * target < end; ++line) {
        const std::int64_t covered_end = std::min(end, (line + 1) * target) - begin;
        // On the last line covered_end equals source, so the running share ends at exactly 256
        // whatever was rounded before.
        const int share = static_cast<int>((covered_end * 256 + source / 2) / source);
        span.weights.push_back(static_cast<std::uint16_t>(share - given));
        given = share;
    }
    return span;
}

// Works out the mapping of every picture column and row once, so painting only looks it up. The
// first and last lines never decrease along the picture, which the binary search in window_area
// relies on.
PictureStretch::PictureStretch(int framebuffer_height, const Rect& picture)
    : picture_(picture), framebuffer_height_(framebuffer_height) {
    for (int x = 0; x < picture.width; ++x) {
        columns_.push_back(source_span(x, Framebuffer::width, picture.width));
        first_column_.push_back(columns_.back().first);
        last_column_.push_back(columns_.back().last());
    }
    for (int y = 0; y < picture.height; ++y) {
        rows_.push_back(source_span(y, framebuffer_height, picture.height));
        first_row_.push_back(rows_.back().first);
        last_row_.push_back(rows_.back().last());
    }
    // Shrinking in one direction is enough to average both; the other direction's spans then
    // simply hold a single weight.
    averaged_ = picture.width < Framebuffer::width || picture.height < framebuffer_height;
}

namespace {

// The first of the picture's lines (columns or rows) whose framebuffer lines, listed in order,
// reach `line` or beyond.
int first_reaching(const std::vector<int>& source_lines, int line) {
    return static_cast<int>(std::lower_bound(source_lines.begin(), source_lines.end(), line) -
                            source_lines.begin());
}

}  // namespace

// Turns a framebuffer area into the window pixels that show any part of it, with right and bottom
// exclusive. A picture line counts from the first whose last source line reaches the area up to
// the first that starts beyond it, so lines blended only partly from the area are repainted too.
Rect PictureStretch::window_area(const PixelRect& area) const {
    if (area.empty()) return {};
    const int left = first_reaching(last_column_, area.x);
    const int right = first_reaching(first_column_, area.right());
    const int top = first_reaching(last_row_, area.y);
    const int bottom = first_reaching(first_row_, area.bottom());
    if (right <= left || bottom <= top) return {};
    return {picture_.x + left, picture_.y + top, right - left, bottom - top};
}

// The area must lie inside the picture, as window_area's results do, because its offsets index the
// tables directly. The pitch counts pixels, not bytes.
void PictureStretch::paint(const Framebuffer& screen, const Rect& window_area,
                           const std::array<std::uint32_t, 16>& colours, std::uint32_t* window,
                           int pitch) const {
    if (averaged_) {
        paint_averaged(screen, window_area, colours, window, pitch);
        return;
    }
    const int left = window_area.x - picture_.x, top = window_area.y - picture_.y;
    const std::uint32_t* painted = nullptr;  // the last row painted, and what it shows
    int painted_source = -1;
    for (int y = top; y < top + window_area.height; ++y) {
        std::uint32_t* line =
            window + static_cast<std::ptrdiff_t>(picture_.y + y) * pitch + picture_.x + left;
        const int source_y = first_row_[y];
        if (source_y == painted_source) {
            // A stretched row repeats the one above it.
            std::copy(painted, painted + window_area.width, line);
            continue;
        }
        const std::uint8_t* source = screen.row_pixels(source_y);
        const int* columns = first_column_.data() + left;
        for (int x = 0; x < window_area.width; ++x)
            line[x] = colours[source[columns[x]] & 0x0F];
        painted = line;
        painted_source = source_y;
    }
}

void PictureStretch::paint_averaged(const Framebuffer& screen, const Rect& window_area,
                                    const std::array<std::uint32_t, 16>& colours,
                                    std::uint32_t* window, int pitch) const {
    const int left = window_area.x - picture_.x, top = window_area.y - picture_.y;
    // Each of the four bytes of a colour is a channel (or unused), averaged on its own.
    std::vector<std::array<std::uint32_t, 4>> sums(static_cast<std::size_t>(window_area.width));
    for (int y = top; y < top + window_area.height; ++y) {
        // The sums are reused for each row and must start from zero.
        std::fill(sums.begin(), sums.end(), std::array<std::uint32_t, 4>{});
        const SourceSpan& row = rows_[y];
        for (std::size_t i = 0; i < row.weights.size(); ++i) {
            const std::uint8_t* source = screen.row_pixels(row.first + static_cast<int>(i));
            for (int x = 0; x < window_area.width; ++x) {
                const SourceSpan& column = columns_[left + x];
                for (std::size_t j = 0; j < column.weights.size(); ++j) {
                    // Row and column weights each add up to 256, so a pixel's products add up to
                    // 65536. A channel's sum is at most 255 * 65536, which fits in 32 bits.
                    const std::uint32_t weight = std::uint32_t{row.weights[i]} * column.weights[j];
                    const std::uint32_t colour =
                        colours[source[column.first + static_cast<int>(j)] & 0x0F];
                    for (int channel = 0; channel < 4; ++channel)
                        sums[x][channel] += weight * ((colour >> (8 * channel)) & 0xFF);
                }
            }
        }
        std::uint32_t* line =
            window + static_cast<std::ptrdiff_t>(picture_.y + y) * pitch + picture_.x + left;
        for (int x = 0; x < window_area.width; ++x) {
            // Adding 32768 before the shift rounds to nearest: 0 and 255 in equal parts give 128.
            // A channel cannot exceed 255, so none spills into the next.
            std::uint32_t colour = 0;
            for (int channel = 0; channel < 4; ++channel)
                colour |= ((sums[x][channel] + 32768) >> 16) << (8 * channel);
            line[x] = colour;
        }
    }
}

}  // namespace stundenring::window
