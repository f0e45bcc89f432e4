// The canvas gets only the rectangle of pixels that changed.
#include "machines/web/canvas_image.h"

#include <gtest/gtest.h>

namespace stundenring::web {
namespace {

// Checks CanvasImage against framebuffers that the tests change by hand. Each test first lets the
// image take in a screen, then changes something and looks at the rectangle the next update
// returns. That first update matters, because a new image reports the whole picture and would hide
// a smaller change.
Framebuffer screen_of(VideoMode mode) {
    Framebuffer screen;
    screen.enter(mode);
    return screen;
}

// Writing through row_pixels bypasses the framebuffer's own methods, so the generation is stepped
// here; may_differ is expected to notice that step even when the colour is the same.
void paint(Framebuffer& screen, int x, int y, std::uint8_t colour) {
    screen.row_pixels(y)[x] = colour;
    ++screen.generation;
}

TEST(CanvasImage, FirstUpdateIsTheWholePicture) {
    const Framebuffer screen = screen_of(VideoMode::ega_640x350);
    CanvasImage image;
    EXPECT_TRUE(image.may_differ(screen));
    EXPECT_EQ(image.update(screen), (window::Rect{0, 0, 640, 350}));
    EXPECT_FALSE(image.may_differ(screen));
    // No change is nullopt, not an empty rectangle.
    EXPECT_EQ(image.update(screen), std::nullopt);
    EXPECT_EQ(image.rgba()[0], 0);
    // Four bytes make a pixel, and the fourth is its opacity: black must still be opaque.
    EXPECT_EQ(image.rgba()[3], 0xFF);
}

TEST(CanvasImage, ChangedPixelsGiveTheirBoundingRectangle) {
    struct Case {
        std::vector<std::pair<int, int>> pixels;
        window::Rect expected;
    };
    // Both edges count. In the last case x runs from 40 to 300, which is 261 wide, and y from 20
    // to 30, which is 11 high; the points are out of order, so neither the first nor the last one
    // gives the corner.
    const Case cases[] = {
        {{{5, 7}}, {5, 7, 1, 1}},
        {{{0, 0}, {639, 349}}, {0, 0, 640, 350}},
        {{{100, 20}, {40, 30}, {300, 25}}, {40, 20, 261, 11}},
    };
    for (const Case& c : cases) {
        Framebuffer screen = screen_of(VideoMode::ega_640x350);
        CanvasImage image;
        image.update(screen);
        for (const auto& [x, y] : c.pixels) paint(screen, x, y, 3);
        EXPECT_TRUE(image.may_differ(screen));
        EXPECT_EQ(image.update(screen), c.expected) << "first pixel " << c.pixels[0].first;
        // Byte offset of the first painted pixel: for (5, 7) it is (7 * 640 + 5) * 4 = 17940, and
        // one more is its green.
        const std::size_t at = (static_cast<std::size_t>(c.pixels[0].second) * 640 +
                                static_cast<std::size_t>(c.pixels[0].first)) * 4;
        EXPECT_EQ(image.rgba()[at + 1], 170) << "cyan is 0, 170, 170";
    }
}

TEST(CanvasImage, SamePixelsAgainChangeNothing) {
    Framebuffer screen = screen_of(VideoMode::ega_640x350);
    CanvasImage image;
    image.update(screen);
    paint(screen, 10, 10, 0);  // the generation moves, the pixel stays black
    EXPECT_TRUE(image.may_differ(screen));
    EXPECT_EQ(image.update(screen), std::nullopt);
}

TEST(CanvasImage, NewModeOrForgettingGivesTheWholePicture) {
    Framebuffer screen = screen_of(VideoMode::vga_640x480);
    CanvasImage image;
    image.update(screen);
    screen.enter(VideoMode::ega_640x350);
    EXPECT_EQ(image.update(screen), (window::Rect{0, 0, 640, 350}));
    // Nothing has changed since the last update, which would give nullopt; forgetting alone brings
    // the whole picture back.
    image.forget();
    EXPECT_EQ(image.update(screen), (window::Rect{0, 0, 640, 350}));
    EXPECT_EQ(image.height(), 350);
}

}  // namespace
}  // namespace stundenring::web
