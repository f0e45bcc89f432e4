// Where the picture sits in the window and how the framebuffer is stretched onto it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/framebuffer.h"

namespace stundenring::window {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Every mode fills the 4:3 shape of the monitors it was made for: 640x480 as it is, 640x350
// (and text mode's 640x400) stretched in height.
inline constexpr Size picture_shape{640, 480};

// The largest 4:3 rectangle centred in an area of this size; black bars fill the rest. Empty
// for an area too small to show anything.
Rect picture_rect(Size area);

// The framebuffer pixel under a point of the window, both in the window's own units. Nothing
// for a point in the bars, unless `nearest` asks for the closest pixel of the picture instead
// (a button's release, so that no button stays held).
std::optional<Point> framebuffer_point(Point point, Size window, int framebuffer_height,
                                       bool nearest);
// The same for a picture placed at `picture`.
std::optional<Point> framebuffer_point(Point point, const Rect& picture, int framebuffer_height,
                                       bool nearest);

// The frame a window manager draws around a window (title bar, borders), in pixels.
struct Frame {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The room a window has on a desktop of this size when its frame must fit too. The sizes
// below take this room as their desktop.
Size room_inside_frame(Size desktop, const Frame& frame);

// How many times 640x480 the window opens at: as large as fits the desktop, at least once.
int window_scale(Size desktop);

// The smallest the window may become: 640x480, or on a smaller desktop the largest 4:3 size
// that fits it. Smaller, the digits would be too few pixels to read.
Size minimum_window_size(Size desktop);

// The size the window opens at: window_scale times 640x480, or the minimum on a desktop too
// small for 640x480.
Size opening_window_size(Size desktop);

// The framebuffer lines one line of the picture shows, and how much of each: a picture line
// at or above one window pixel a framebuffer pixel shows one framebuffer line whole (nearest,
// sharp); below, it averages the lines it covers by the share of each it covers, so that no
// line of a glyph is dropped. Weights are 256ths and add up to 256.
struct SourceSpan {
    int first = 0;
    std::vector<std::uint16_t> weights;  // of first, first + 1, ...
    int last() const { return first + static_cast<int>(weights.size()) - 1; }
};
SourceSpan source_span(int index, int source, int target);

// The stretch of the framebuffer onto the picture rectangle of a window, painted a part at a
// time. Enlarged, each window pixel repeats the framebuffer pixel SDL's software stretch would
// pick (16.16 fixed-point steps from half a step in), so the parts join without a seam and the
// whole is the picture SDL's own nearest stretch makes; shrunk, the colours are averaged over
// the area a window pixel covers (width and height each on its own).
class PictureStretch {
public:
    PictureStretch() = default;
    PictureStretch(int framebuffer_height, const Rect& picture);

    int framebuffer_height() const { return framebuffer_height_; }
    const Rect& picture() const { return picture_; }
    // The window pixels that show the framebuffer pixels of `area`.
    Rect window_area(const PixelRect& area) const;
    // Paints the window pixels of `window_area` (inside the picture) from the framebuffer in
    // `colours` (one 32-bit pixel a palette index, 8 bits a channel); `window` is the window's
    // top left pixel, `pitch` the pixels from one of its rows to the next.
    void paint(const Framebuffer& screen, const Rect& window_area,
               const std::array<std::uint32_t, 16>& colours, std::uint32_t* window,
               int pitch) const;

private:
    void paint_averaged(const Framebuffer& screen, const Rect& window_area,
                        const std::array<std::uint32_t, 16>& colours, std::uint32_t* window,
                        int pitch) const;

    Rect picture_;
    int framebuffer_height_ = 0;
    // What each column and row of the picture shows.
    std::vector<SourceSpan> columns_;
    std::vector<SourceSpan> rows_;
    // The first and last framebuffer column and row of each, for finding a damaged area.
    std::vector<int> first_column_, last_column_, first_row_, last_row_;
    bool averaged_ = false;  // shrunk in width or height
};

// The framebuffer index a stretch from `source` to `target` pixels shows at `index`.
int stretched_source(int index, int source, int target);

}  // namespace stundenring::window
