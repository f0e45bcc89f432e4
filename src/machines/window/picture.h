// Where the picture sits in the window and when it is shown again: geometry and policy, pure.
#pragma once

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

// The framebuffer as last uploaded. A row printed again with the same text moves the
// generation but shows nothing new; comparing with this copy keeps it from costing a frame.
class UploadedCopy {
public:
    // Cheap: true when the framebuffer changed since the last take() looked at it.
    bool may_differ(const Framebuffer& screen) const {
        return !known_ || generation_ != screen.generation || height_ != screen.height;
    }
    // True when the pixels differ from the copy, which then becomes them.
    bool take(const Framebuffer& screen);
    // The next take() reports a change, whatever the pixels (the texture was lost).
    void forget() { known_ = false; }

private:
    bool known_ = false;
    std::uint64_t generation_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace stundenring::window
