// The window's letterbox, its opening size and its decisions on presenting, as tables.
#include "machines/window/picture.h"

#include <gtest/gtest.h>

namespace stundenring::window {
namespace {

TEST(WindowPictureTest, PictureRect) {
    struct Case {
        Size area;
        Rect expected;
    };
    const Case cases[] = {
        {{640, 480}, {0, 0, 640, 480}},
        {{1280, 960}, {0, 0, 1280, 960}},
        {{1920, 1080}, {240, 0, 1440, 1080}},  // bars left and right
        {{1280, 1024}, {0, 32, 1280, 960}},    // bars above and below
        {{641, 480}, {0, 0, 640, 480}},
        {{3, 2}, {0, 0, 2, 2}},
        {{1, 1}, {0, 0, 1, 0}},  // nothing to show
        {{0, 0}, {}},
        {{-5, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width << "x" << c.area.height);
        EXPECT_EQ(picture_rect(c.area), c.expected);
    }
}

TEST(WindowPictureTest, FramebufferPoint) {
    struct Case {
        Point point;
        Size window;
        int framebuffer_height;
        bool nearest;
        std::optional<Point> expected;
    };
    const Case cases[] = {
        {{320, 240}, {640, 480}, 480, false, Point{320, 240}},
        {{639, 479}, {640, 480}, 480, false, Point{639, 479}},
        {{640, 240}, {640, 480}, 480, false, std::nullopt},
        {{1279, 959}, {1280, 960}, 350, false, Point{639, 349}},
        {{2, 3}, {1280, 960}, 350, false, Point{1, 1}},
        // 1920x1080: the picture from x 240 to 1679, bars beside it.
        {{240, 0}, {1920, 1080}, 350, false, Point{0, 0}},
        {{1679, 1079}, {1920, 1080}, 350, false, Point{639, 349}},
        {{239, 500}, {1920, 1080}, 350, false, std::nullopt},
        {{1680, 0}, {1920, 1080}, 350, false, std::nullopt},
        {{239, 540}, {1920, 1080}, 350, true, Point{0, 175}},
        {{1900, -20}, {1920, 1080}, 350, true, Point{639, 0}},
        // Bars above and below.
        {{0, 31}, {1280, 1024}, 480, false, std::nullopt},
        {{0, 32}, {1280, 1024}, 480, false, Point{0, 0}},
        {{0, 992}, {1280, 1024}, 480, true, Point{0, 479}},
        // No picture at all: nothing, even for a release.
        {{0, 0}, {1, 1}, 480, true, std::nullopt},
        {{0, 0}, {0, 0}, 480, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y << " in " << c.window.width
                                        << "x" << c.window.height << " over "
                                        << c.framebuffer_height << (c.nearest ? " nearest" : ""));
        EXPECT_EQ(framebuffer_point(c.point, c.window, c.framebuffer_height, c.nearest),
                  c.expected);
    }
}

TEST(WindowPictureTest, WindowScale) {
    struct Case {
        Size desktop;
        int expected;
    };
    const Case cases[] = {
        {{1280, 1024}, 2}, {{1920, 1080}, 2}, {{2560, 1440}, 3}, {{3840, 2160}, 4},
        {{1280, 959}, 1},  {{800, 600}, 1},   {{600, 400}, 1},   {{0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop.width << "x" << c.desktop.height);
        EXPECT_EQ(window_scale(c.desktop), c.expected);
    }
}

TEST(WindowPictureTest, PresentDue) {
    constexpr std::int64_t ms = 1'000'000;
    struct Case {
        bool changed;
        std::int64_t since_last_ns, wait_ns;
        bool expected;
    };
    const Case cases[] = {
        {false, 100 * ms, 100 * ms, false},   // nothing new
        {true, frame_ns, 1 * ms, true},       // a frame has passed
        {true, frame_ns - 1, 1 * ms, false},  // too soon, and the wait is short: next time
        {true, 0, frame_ns + 1, true},        // the wait is long: show it before
        {true, 0, frame_ns, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changed << " " << c.since_last_ns << " " << c.wait_ns);
        constexpr std::int64_t now = 5'000 * ms;
        EXPECT_EQ(present_due(c.changed, now, now - c.since_last_ns, now + c.wait_ns), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::window
