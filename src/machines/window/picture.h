// Where the picture sits in the window and when it is shown again: geometry and policy, pure.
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

// How many times 640x480 the window opens at: as large as fits the desktop, at least once.
int window_scale(Size desktop);

// Whether a wait should present first: something changed and either a frame has passed since
// the last present or the wait is longer than a frame, so the change would otherwise show late.
inline constexpr std::int64_t frame_ns = 1'000'000'000 / 60;
bool present_due(bool changed, std::int64_t now_ns, std::int64_t last_present_ns,
                 std::int64_t deadline_ns);

// The nearest-neighbour stretch of the framebuffer onto the picture rectangle of a window,
// painted a part at a time. Each window pixel repeats the framebuffer pixel SDL's software
// stretch would pick (16.16 fixed-point steps from half a step in), so the parts join without
// a seam and the whole is the picture SDL's own nearest stretch makes.
class PictureStretch {
public:
    PictureStretch() = default;
    PictureStretch(int framebuffer_height, const Rect& picture);

    int framebuffer_height() const { return framebuffer_height_; }
    const Rect& picture() const { return picture_; }
    // The window pixels that show the framebuffer pixels of `area`.
    Rect window_area(const PixelRect& area) const;
    // Paints the window pixels of `window_area` (inside the picture) from the framebuffer in
    // `colours` (one 32-bit pixel a palette index); `window` is the window's top left pixel,
    // `pitch` the pixels from one of its rows to the next.
    void paint(const Framebuffer& screen, const Rect& window_area,
               const std::array<std::uint32_t, 16>& colours, std::uint32_t* window,
               int pitch) const;

private:
    Rect picture_;
    int framebuffer_height_ = 0;
    // The framebuffer column and row each column and row of the picture shows.
    std::vector<int> source_column_;
    std::vector<int> source_row_;
};

// The framebuffer index a stretch from `source` to `target` pixels shows at `index`.
int stretched_source(int index, int source, int target);

}  // namespace stundenring::window
