// Which SDL video drivers the environment's display names call for.
#include "machines/window/desktop.h"

#include <gtest/gtest.h>

namespace stundenring::window {
namespace {

// Gives video_drivers the three display variables in many combinations and compares the
// comma-separated driver list it returns, in which x11 comes before wayland. An empty list means
// that no display was named.
TEST(VideoDriversTest, OffersWaylandOnlyWhenItsSocketCanBeFound) {
    struct Case {
        DisplayNames names;
        const char* drivers;
    };
    // A bare Wayland name needs an absolute runtime directory to be found in, while a name that is
    // itself an absolute path needs none. Empty values count as unset.
    const Case cases[] = {
        {{nullptr, nullptr, nullptr}, ""},
        {{"", "", "/run/user/1000"}, ""},
        {{":0", nullptr, nullptr}, "x11"},
        {{":0", "wayland-0", "/run/user/1000"}, "x11,wayland"},
        {{nullptr, "wayland-0", "/run/user/1000"}, "wayland"},
        {{nullptr, "wayland-0", "/nonexistent"}, "wayland"},  // fails quietly when asked
        {{nullptr, "wayland-0", nullptr}, ""},
        {{nullptr, "wayland-0", ""}, ""},
        {{nullptr, "wayland-0", "run/user/1000"}, ""},
        {{":0", "wayland-0", nullptr}, "x11"},
        {{nullptr, "/run/user/1000/wayland-0", nullptr}, "wayland"},
    };
    for (const Case& c : cases) {
        // Tells an unset variable from an empty one in the failure message.
        const auto shown = [](const char* value) { return value ? value : "(unset)"; };
        SCOPED_TRACE(testing::Message() << "DISPLAY " << shown(c.names.x11) << ", WAYLAND_DISPLAY "
                                        << shown(c.names.wayland) << ", XDG_RUNTIME_DIR "
                                        << shown(c.names.runtime_dir));
        EXPECT_EQ(video_drivers(c.names), c.drivers);
    }
}

}  // namespace
}  // namespace stundenring::window
