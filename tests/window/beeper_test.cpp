// The beep's samples.
#include "machines/window/beeper.h"

#include <gtest/gtest.h>

namespace stundenring::window {
namespace {

TEST(WindowBeeperTest, SquareWave) {
    const std::vector<std::int16_t> samples = square_wave(8000, 800, 100, 1000);
    ASSERT_EQ(samples.size(), 800u);  // 100 ms
    // 800 Hz at 8000 samples a second: five samples up, five down.
    const std::vector<std::int16_t> first(samples.begin(), samples.begin() + 12);
    EXPECT_EQ(first, (std::vector<std::int16_t>{1000, 1000, 1000, 1000, 1000, -1000, -1000, -1000,
                                                -1000, -1000, 1000, 1000}));
    int flips = 0;
    long sum = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        sum += samples[i];
        if (i > 0 && samples[i] != samples[i - 1]) ++flips;
    }
    EXPECT_EQ(flips, 159);  // 80 periods
    EXPECT_EQ(sum, 0);
    EXPECT_TRUE(square_wave(22050, 800, 0, 1000).empty());
}

}  // namespace
}  // namespace stundenring::window
