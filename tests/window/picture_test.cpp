// The window's letterbox, its opening size and its stretch, as tables.
#include "machines/window/picture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace stundenring::window {
namespace {

// Checks how a framebuffer 640 pixels wide and 350 or 480 lines high is fitted into a window.
// picture_rect() gives the largest centred 4:3 rectangle, framebuffer_point() leads from a window
// point back to a pixel, and the size functions choose how the window opens and how small it may
// get. PictureStretch takes that rectangle and paints all or part of it; its output is compared
// with SDL's own stretch, with an average worked out here, and with a full repaint. Sizes round
// down, so a 1x1 area has a picture of height 0.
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

// Outside the picture there is no point, unless nearest is set: then the point is first pulled to
// the picture's edge. At 1920x1080, (239, 540) lies one column left of the picture, so it becomes
// column 0, and 540 of 1080 rows is row 175 of 350. With no picture, nearest has no edge to pull
// to.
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

// The largest whole multiple of 640x480 that fits both ways, but at least 1. For 1920x1080 the
// width allows 3 and the height 2, so 2. The 1 for 600x400 does not mean that 640x480 fits there.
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

// 640x480 where it fits, otherwise the largest 4:3 size, rounded down: a height of 200 allows 266
// columns. The last row keeps the result from reaching zero.
TEST(WindowPictureTest, MinimumWindowSize) {
    struct Case {
        Size desktop;
        Size expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {640, 480}}, {{640, 480}, {640, 480}}, {{800, 400}, {533, 400}},
        {{600, 800}, {600, 450}},   {{320, 200}, {266, 200}}, {{0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop.width << "x" << c.desktop.height);
        EXPECT_EQ(minimum_window_size(c.desktop), c.expected);
    }
}

// The whole multiple from window_scale() where it fits: 2560x1440 gives three times 640x480, which
// is 1920x1440.
TEST(WindowPictureTest, OpeningWindowSize) {
    struct Case {
        Size desktop;
        Size expected;
    };
    const Case cases[] = {
        {{2560, 1440}, {1920, 1440}},
        {{1280, 1024}, {1280, 960}},
        {{800, 600}, {640, 480}},
        {{800, 400}, {533, 400}},  // smaller than 640x480: the largest 4:3 that fits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.desktop.width << "x" << c.desktop.height);
        EXPECT_EQ(opening_window_size(c.desktop), c.expected);
    }
}

// The window manager's frame must fit on the desktop too: the window opens in what is left.
TEST(WindowPictureTest, SizesInsideTheFrame) {
    struct Case {
        Size desktop;
        Frame frame;  // top, left, bottom, right
        Size opening;
        Size minimum;
    };
    const Case cases[] = {
        {{800, 480}, {}, {640, 480}, {640, 480}},
        {{800, 480}, {20, 1, 5, 1}, {606, 455}, {606, 455}},  // a title bar, at 4:3
        {{1920, 1080}, {20, 1, 5, 1}, {1280, 960}, {640, 480}},
        {{1280, 1024}, {20, 1, 5, 1}, {640, 480}, {640, 480}},  // twice no longer fits
        {{640, 480}, {30, 0, 0, 0}, {600, 450}, {600, 450}},
        {{10, 10}, {30, 5, 30, 5}, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.desktop.width << "x" << c.desktop.height << ", frame " << c.frame.top
                     << " " << c.frame.left << " " << c.frame.bottom << " " << c.frame.right);
        // Both sizes are taken from the room left, not from the desktop. 800x480 less 1+1 columns
        // and 20+5 rows leaves 798x455, and 455 rows allow 606 columns at 4:3. A frame larger than
        // the desktop still ends in 1x1.
        const Size room = room_inside_frame(c.desktop, c.frame);
        EXPECT_EQ(opening_window_size(room), c.opening);
        EXPECT_EQ(minimum_window_size(room), c.minimum);
    }
}

// A framebuffer of noise in the mode of that height, so that every pixel tells where it came from.
Framebuffer noise(int height, unsigned seed) {
    Framebuffer screen;
    // Any height but 480 gets the 350-line mode, so a case with another height would not test what
    // it says.
    screen.enter(height == 480 ? VideoMode::vga_640x480 : VideoMode::ega_640x350);
    // A fixed seed gives the same noise in every run, so a failure can be repeated; different
    // seeds give different pictures.
    std::mt19937 random(seed);
    // The remainder keeps each pixel within the 16 entries of the palette.
    for (std::uint8_t& pixel : screen.pixels)
        pixel = static_cast<std::uint8_t>(random() % 16);
    return screen;
}

// Greys with three equal channels: 5 becomes 0x555555 and 15 becomes 0xFFFFFF. The average of
// several pixels is then a single number that can be held against each channel.
constexpr std::array<std::uint32_t, 16> grey_levels = [] {
    std::array<std::uint32_t, 16> colours{};
    for (std::uint32_t i = 0; i < 16; ++i)
        colours[i] = i * 0x111111;
    return colours;
}();

// A window's pixels row after row without padding, so pixel (x, y) is at y * width + x and the
// width serves as the pitch.
struct Painting {
    Size size;
    std::vector<std::uint32_t> pixels;
    std::uint32_t* data() { return pixels.data(); }
};

// Paints the whole picture into a window that starts out as 0. The bars are not part of the
// picture and so keep that 0, which the comparisons of whole windows count on.
Painting painted_whole(const Framebuffer& screen, const PictureStretch& stretch, Size window) {
    Painting painting{window, std::vector<std::uint32_t>(
                                  static_cast<std::size_t>(window.width) * window.height, 0)};
    stretch.paint(screen, stretch.picture(), grey_levels, painting.data(), window.width);
    return painting;
}

// At one window pixel a framebuffer pixel and above, in width and height.
TEST(WindowPictureTest, TheEnlargementIsSdlsNearestStretch) {
    struct Case {
        int framebuffer_height;
        Size window;
    };
    // No picture here is narrower than 640 or lower than its framebuffer. 641x481 is the tight
    // case: its picture is 641x480, a single column more than the framebuffer has.
    const Case cases[] = {
        {350, {1280, 960}},  {480, {1280, 960}},  {350, {1920, 1080}},
        {480, {1280, 1024}}, {480, {3840, 2160}}, {350, {641, 481}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framebuffer_height << " rows in " << c.window.width
                                        << "x" << c.window.height);
        const Framebuffer screen = noise(c.framebuffer_height, 7);
        const Rect picture = picture_rect(c.window);
        const Painting ours =
            painted_whole(screen, PictureStretch(screen.height, picture), c.window);

        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, Framebuffer::width, screen.height,
                                                             32, SDL_PIXELFORMAT_RGB888);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, c.window.width, c.window.height, 32,
                                                             SDL_PIXELFORMAT_RGB888);
        ASSERT_TRUE(source != nullptr && target != nullptr);
        // The blit writes only the picture, so the bars need the same 0 that our painting starts
        // with.
        SDL_FillRect(target, nullptr, 0);
        for (int y = 0; y < screen.height; ++y) {
            // The pitch counts bytes and may include padding, so each line is found from the byte
            // address before the pixels are read as 32-bit values.
            auto* line = reinterpret_cast<std::uint32_t*>(
                static_cast<std::uint8_t*>(source->pixels) + y * source->pitch);
            for (int x = 0; x < Framebuffer::width; ++x)
                line[x] = grey_levels[screen.at(x, y)];
        }
        SDL_Rect from{0, 0, Framebuffer::width, screen.height};
        SDL_Rect to{picture.x, picture.y, picture.width, picture.height};
        ASSERT_EQ(SDL_BlitScaled(source, &from, target, &to), 0) << SDL_GetError();
        // The differences are counted and checked once per case: the largest window has over eight
        // million pixels, too many for a check and a message each.
        int differing = 0;
        for (int y = 0; y < c.window.height; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(
                static_cast<const std::uint8_t*>(target->pixels) + y * target->pitch);
            // This format leaves the top byte of a pixel unused, so only the three colour bytes
            // are compared.
            for (int x = 0; x < c.window.width; ++x)
                differing += (line[x] & 0xFFFFFF) != ours.pixels[y * c.window.width + x];
        }
        EXPECT_EQ(differing, 0);
        SDL_FreeSurface(source);
        SDL_FreeSurface(target);
    }
}

// Below one window pixel a framebuffer pixel, in width or height or both: each window pixel is
// the average of the framebuffer area it covers (nearest along a line that is enlarged),
// worked out here in floating point.
TEST(WindowPictureTest, TheShrinkAveragesTheAreaCovered) {
    struct Case {
        int framebuffer_height;
        Size window;
    };
    // The two directions shrink independently. 533x400 holds a picture of 533x399: with 350 lines
    // only the width shrinks, with 480 both do. 640x479 leads to 638x479, barely smaller than the
    // framebuffer, and 7x5 to 6x5, where each pixel covers a large area.
    const Case cases[] = {
        {350, {641, 479}}, {350, {333, 250}}, {350, {7, 5}},     {480, {533, 400}},
        {350, {533, 400}}, {480, {640, 479}}, {480, {320, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.framebuffer_height << " rows in " << c.window.width
                                        << "x" << c.window.height);
        const Framebuffer screen = noise(c.framebuffer_height, 7);
        const Rect picture = picture_rect(c.window);
        const Painting ours =
            painted_whole(screen, PictureStretch(screen.height, picture), c.window);
        // The framebuffer lines each picture line shows, with the share of each.
        using Shares = std::vector<std::vector<std::pair<int, double>>>;
        const auto shares = [](int source, int target) {
            Shares lines(static_cast<std::size_t>(target));
            for (int index = 0; index < target; ++index) {
                // An axis that is enlarged or of equal size is not averaged: the one line picked
                // by stretched_source() counts in full.
                if (target >= source) {
                    lines[index].push_back({stretched_source(index, source, target), 1.0});
                    continue;
                }
                const double begin = double(index) * source / target;
                const double end = double(index + 1) * source / target;
                for (int line = int(begin); line < end; ++line)
                    lines[index].push_back(
                        {line, (std::min(end, line + 1.0) - std::max(begin, double(line))) /
                                   (end - begin)});
            }
            return lines;
        };
        const Shares columns = shares(Framebuffer::width, picture.width);
        const Shares rows = shares(screen.height, picture.height);
        int worst = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                double grey = 0;
                // The area covered is a rectangle, so a pixel's weight is its row share times its
                // column share. The factor 0x11 turns a level of 0 to 15 into the 0 to 255 of a
                // channel.
                for (const auto& [row, row_share] : rows[y])
                    for (const auto& [column, column_share] : columns[x])
                        grey += row_share * column_share * screen.at(column, row) * 0x11;
                // The shares count from the picture's corner, the painting from the window's, so
                // the picture's offset is added.
                const std::uint32_t shown =
                    ours.pixels[(picture.y + y) * c.window.width + picture.x + x];
                // Each channel must match the same grey, so a sum that spills from one channel
                // into the next shows up as well.
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::abs(int((shown >> (8 * channel)) & 0xFF) -
                                                     int(std::lround(grey))));
            }
        }
        // Channels hold whole numbers and the exact average does not, so a small difference is
        // allowed; the worst pixel decides, not the mean.
        EXPECT_LE(worst, 2) << "largest difference from the exact average, in levels of 255";
    }
}

// Repainting only the area that window_area() names must leave the window as a full paint of the
// new screen would. If the area were too small, or a part were sampled differently from the whole,
// old pixels or seams would remain.
TEST(WindowPictureTest, PaintedPartsJoinTheWhole) {
    struct Case {
        int framebuffer_height;
        Size window;
        PixelRect changed;
    };
    const Case cases[] = {
        {350, {1280, 960}, {560, 0, 16, 14}},   // two digits of the header time
        {350, {1280, 960}, {8, 98, 208, 14}},   // a city row
        {350, {1000, 900}, {8, 98, 208, 14}},   // letterboxed, rows of unequal height
        {350, {1919, 1080}, {633, 343, 7, 7}},  // the last pixels
        {480, {1280, 1024}, {299, 0, 3, 480}},  // a thin column
        {350, {320, 240}, {3, 5, 1, 1}},        // one pixel, smaller than a window pixel
        {350, {1280, 960}, {0, 0, 640, 350}},
        {350, {533, 400}, {560, 0, 16, 14}},  // shrunk in width: averaged
        {480, {533, 400}, {8, 98, 208, 16}},  // shrunk both ways
        {480, {533, 400}, {639, 479, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.changed.width << "x" << c.changed.height << "+" << c.changed.x << "+"
                     << c.changed.y << " in " << c.window.width << "x" << c.window.height);
        const Framebuffer before = noise(c.framebuffer_height, 1);
        Framebuffer after = before;
        const Framebuffer other = noise(c.framebuffer_height, 2);
        // Only the pixels inside the changed rectangle are replaced, as right() and bottom() are
        // exclusive ends. A change outside it would be missed by the partial paint and fail the
        // comparison.
        for (int y = c.changed.y; y < c.changed.bottom(); ++y)
            for (int x = c.changed.x; x < c.changed.right(); ++x)
                after.row_pixels(y)[x] = other.at(x, y);

        const PictureStretch stretch(c.framebuffer_height, picture_rect(c.window));
        // The window first holds the old screen in full; the partial paint below then goes over
        // those same pixels.
        Painting painting = painted_whole(before, stretch, c.window);
        // Framebuffer coordinates go in and window coordinates come out. At 1280x960 the width is
        // doubled, so the city row's columns 8 to 215 become window columns 16 to 431.
        const Rect area = stretch.window_area(c.changed);
        stretch.paint(after, area, grey_levels, painting.data(), c.window.width);
        // This alone would also hold for an area larger than needed, so its borders are checked
        // separately below.
        EXPECT_EQ(painting.pixels, painted_whole(after, stretch, c.window).pixels);
        // The area is exactly the window lines that show changed framebuffer lines.
        const Rect picture = stretch.picture();
        // Tells whether a window line shows any of the framebuffer lines from first up to, but not
        // including, end. It works for columns and rows alike; offset and size are the picture's
        // place along that axis, and a line in the bars shows nothing.
        const auto shows_changed = [](int line, int offset, int size, int source, int first,
                                      int end) {
            if (line < offset || line >= offset + size) return false;
            const SourceSpan shown = source_span(line - offset, source, size);
            // Two ranges overlap when each starts before the other is over; last() belongs to the
            // span while end lies just past the change, hence >= on one side and < on the other.
            return shown.last() >= first && shown.first < end;
        };
        // The lines on either side of each border are enough: the first and last of the area must
        // show a changed line, and the ones just outside must not.
        for (const int x : {area.x - 1, area.x, area.x + area.width - 1, area.x + area.width})
            EXPECT_EQ(
                shows_changed(x, picture.x, picture.width, 640, c.changed.x, c.changed.right()),
                x >= area.x && x < area.x + area.width)
                << "column " << x;
        for (const int y : {area.y - 1, area.y, area.y + area.height - 1, area.y + area.height})
            EXPECT_EQ(shows_changed(y, picture.y, picture.height, c.framebuffer_height, c.changed.y,
                                    c.changed.bottom()),
                      y >= area.y && y < area.y + area.height)
                << "row " << y;
    }
}

}  // namespace
}  // namespace stundenring::window
