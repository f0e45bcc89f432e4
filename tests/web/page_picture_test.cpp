// The picture's size and filter in the page.
#include "machines/web/page_picture.h"

#include <gtest/gtest.h>

namespace stundenring::web {
namespace {

TEST(PagePicture, SharpFromOneToOneUpSmoothBelowWholePartsWhenMuchSmaller) {
    struct Case {
        window::Size area;
        int framebuffer_height;
        PagePicture expected;
    };
    const Case cases[] = {
        // area        lines   rect                         smooth
        {{1280, 960}, 350, {{0, 0, 1280, 960}, false}},
        {{640, 480}, 480, {{0, 0, 640, 480}, false}},
        {{1000, 480}, 350, {{180, 0, 640, 480}, false}},
        {{639, 480}, 480, {{0, 0, 639, 479}, true}},
        {{560, 420}, 350, {{0, 0, 560, 420}, true}},
        {{427, 600}, 350, {{0, 140, 427, 320}, true}},   // shrunk by a third: still filling
        {{426, 600}, 350, {{53, 180, 320, 240}, true}},  // further: half
        {{390, 292}, 350, {{35, 26, 320, 240}, true}},   // a phone at one device pixel a CSS pixel
        {{360, 270}, 350, {{20, 15, 320, 240}, true}},
        {{320, 240}, 480, {{0, 0, 320, 240}, true}},
        {{319, 500}, 350, {{53, 170, 213, 160}, true}},  // a third
        {{1170, 877}, 350, {{0, 0, 1169, 877}, false}},  // the same phone at three
        {{0, 0}, 350, {{}, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_picture(c.area, c.framebuffer_height), c.expected)
            << c.area.width << "x" << c.area.height << ", " << c.framebuffer_height << " lines";
    }
}

}  // namespace
}  // namespace stundenring::web
