// The steady sleep on descriptors: time running out, readable and hung-up descriptors, a deadline
// that ran out unwatched, and the ppoll it falls back to for a descriptor epoll does not take.
#include "machines/linux/descriptor_sleep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "machines/linux/system_clock.h"

namespace stundenring::linux_system {
namespace {

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() {
        for (const int end : ends)
            if (end >= 0) close(end);
    }
    void close_writer() {
        close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

TEST(DescriptorSleepTest, TellsWhichDescriptorWokeItOrThatTheTimeRanOut) {
    Pipe first, second;
    DescriptorSleep sleep{first.ends[0], second.ends[0]};
    std::array<short, 2> events{};

    const std::int64_t deadline_ns = monotonic_ns() + 20'000'000;
    EXPECT_EQ(sleep.sleep_until(deadline_ns, events), 0);
    EXPECT_GE(monotonic_ns(), deadline_ns);
    EXPECT_EQ(events, (std::array<short, 2>{0, 0}));

    ASSERT_EQ(write(second.ends[1], "x", 1), 1);
    EXPECT_EQ(sleep.sleep_until(monotonic_ns() + 10'000'000'000, events), 1);
    EXPECT_EQ(events, (std::array<short, 2>{0, POLLIN}));

    // A deadline already passed still tells what is ready, and a hang-up counts.
    first.close_writer();
    EXPECT_EQ(sleep.sleep_until(0, events), 2);
    EXPECT_TRUE(events[0] & POLLHUP);
    EXPECT_TRUE(events[1] & POLLIN);
}

TEST(DescriptorSleepTest, AnErrandsDescriptorsWakeItForTheEventsTheyAskFor) {
    Pipe own, errand;
    DescriptorSleep sleep{own.ends[0]};
    std::array<short, 1> events{};
    // Waiting to write to a pipe with room: at once; to read from an empty one: not; a
    // negative descriptor is not watched.
    std::array<pollfd, 3> watched{{{errand.ends[1], POLLOUT, 0},
                                   {errand.ends[0], POLLIN, 0},
                                   {-1, POLLIN, 0}}};
    EXPECT_EQ(sleep.sleep_until(monotonic_ns() + 10'000'000'000, events, watched), 1);
    EXPECT_EQ(events[0], 0);
    EXPECT_TRUE(watched[0].revents & POLLOUT);
    EXPECT_EQ(watched[1].revents, 0);
    EXPECT_EQ(watched[2].revents, 0);

    // Readable: the errand's descriptor wakes it, the machine's own still tell theirs.
    ASSERT_EQ(write(errand.ends[1], "x", 1), 1);
    ASSERT_EQ(write(own.ends[1], "x", 1), 1);
    std::array<pollfd, 1> reading{{{errand.ends[0], POLLIN, 0}}};
    EXPECT_EQ(sleep.sleep_until(monotonic_ns() + 10'000'000'000, events, reading), 2);
    EXPECT_EQ(events[0], POLLIN);
    EXPECT_EQ(reading[0].revents, POLLIN);

    // Nothing ready: the time runs out.
    char taken[2];
    ASSERT_EQ(read(errand.ends[0], taken, 1), 1);
    ASSERT_EQ(read(own.ends[0], taken, 1), 1);
    const std::int64_t deadline_ns = monotonic_ns() + 20'000'000;
    EXPECT_EQ(sleep.sleep_until(deadline_ns, events, reading), 0);
    EXPECT_GE(monotonic_ns(), deadline_ns);
    EXPECT_EQ(reading[0].revents, 0);
}

TEST(DescriptorSleepTest, AnEarlierDeadlineNeverEndsALaterSleep) {
    Pipe pipe;
    DescriptorSleep sleep{pipe.ends[0]};
    std::array<short, 1> events{};
    // Ended by input before its deadline, whose time then runs out unwatched.
    ASSERT_EQ(write(pipe.ends[1], "x", 1), 1);
    EXPECT_EQ(sleep.sleep_until(monotonic_ns() + 5'000'000, events), 1);
    char taken = 0;
    ASSERT_EQ(read(pipe.ends[0], &taken, 1), 1);
    usleep(10'000);
    for (int i = 0; i < 2; ++i) {
        const std::int64_t deadline_ns = monotonic_ns() + 20'000'000;
        EXPECT_EQ(sleep.sleep_until(deadline_ns, events), 0);
        EXPECT_GE(monotonic_ns(), deadline_ns);
        EXPECT_EQ(events, (std::array<short, 1>{0}));
    }
}

TEST(DescriptorSleepTest, SleepsOnWhatEpollDoesNotTake) {
    // A regular file is always readable, to poll; epoll refuses it.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    Pipe pipe;
    DescriptorSleep sleep{pipe.ends[0], fileno(file)};
    std::array<short, 2> events{};
    EXPECT_EQ(sleep.sleep_until(monotonic_ns() + 10'000'000'000, events), 1);
    EXPECT_EQ(events, (std::array<short, 2>{0, POLLIN}));
    std::fclose(file);
}

}  // namespace
}  // namespace stundenring::linux_system
