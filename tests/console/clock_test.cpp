// The clock as texts, setting it, pauses in timer ticks, the key poll and the machines' present
// rule, on the virtual machine.
#include <gtest/gtest.h>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring {
namespace {

// Checks on a virtual machine how the console reads and sets the clock, counts pauses in ticks and
// hands out typed keys. The tests move the machine's time or queue keys, call the console, then
// compare the machine's nanosecond counter, clock or beep count. Time here is the machine's own,
// so exact durations can be expected. Each test gets a fresh machine and console, since breaks and
// queued keys persist from one call to the next. The rule for showing a changed screen is a plain
// function and is tested without the fixture.
class ClockTest : public ::testing::Test {
protected:
    // Must stand before the console, which is built on it and is destroyed first.
    VirtualMachine machine;
    Console console{machine};
    // Tick 0 starts at zero, so the start of tick 1 is the length of one tick, about 54.9 ms.
    const std::int64_t tick_ns = tick_start_ns(1);
};

// The 99 hundredths are cut off: 9:05:03.99 reads as 09:05:03, not 09:05:04.
TEST_F(ClockTest, ReadsTheClockAsTextsWithoutRounding) {
    machine.set_wall_clock({CalendarDate{3, 1, 2027}, TimeOfDay{9, 5, 3, 99}});
    EXPECT_EQ(console.clock_time(), "09:05:03");
    EXPECT_EQ(console.clock_date(), "03.01.2027");
}

// Date and time are set separately, and a refused text leaves its half as it was. In the case of
// 29.02.1996 the empty time keeps 14:07:31, while 18:30 alone moves the time and keeps 24.12.1995.
// An accepted time also zeroes the seconds that were not typed.
TEST_F(ClockTest, SetsTheClockOnlyFromValidTexts) {
    const LocalDateTime start{CalendarDate{24, 12, 1995}, TimeOfDay{14, 7, 31, 0}};
    struct Case {
        const char* time_text;
        const char* date_text;
        LocalDateTime expected;
    };
    const Case cases[] = {
        {"18:30", "", {CalendarDate{24, 12, 1995}, TimeOfDay{18, 30, 0, 0}}},
        {"", "29.02.1996", {CalendarDate{29, 2, 1996}, TimeOfDay{14, 7, 31, 0}}},
        {"", "", start},  // Return alone keeps both
        {"25:00", "31.04.1995", start},
        {"18.30", "29.02.1995", start},
        {"9:30", "12/24/95", {CalendarDate{24, 12, 1995}, TimeOfDay{9, 30, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.time_text << "\" \"" << c.date_text << '"');
        // Without this reset a case would inherit the clock that the case before it had set.
        machine.set_wall_clock(start);
        console.set_clock_date(c.date_text);
        console.set_clock_time(c.time_text);
        EXPECT_EQ(machine.local_time(), c.expected);
    }
}

// A pause of 2 begun anywhere in tick 10 ends when tick 13 starts, because the tick already under
// way does not count. It therefore lasts nearly 3 ticks from the start of tick 10, about 2.5 from
// its middle and just over 2 from its end.
TEST_F(ClockTest, PauseLastsAtLeastNAndLessThanNPlusOneTicks) {
    const std::int64_t t0 = machine.now_ns();
    console.pause_ticks(0);
    EXPECT_EQ(machine.now_ns(), t0);

    const std::int64_t origin = machine.now_ns();
    for (const std::int64_t offset : {std::int64_t{0}, tick_ns / 2, tick_ns - 2}) {
        SCOPED_TRACE(::testing::Message() << offset << " ns into tick 10");
        // The distance is worked out from the current time, so the machine lands exactly on the
        // offset however long the previous round took.
        machine.advance_ns(origin + tick_start_ns(10) + offset - machine.now_ns());
        const std::int64_t begin = machine.now_ns();
        console.pause_ticks(2);
        const std::int64_t lasted = machine.now_ns() - begin;
        // Tick starts are whole nanoseconds, so a span between two of them can differ slightly
        // from a multiple of tick_ns; the bounds leave room for that.
        EXPECT_GE(lasted, 2 * tick_ns - 2);
        EXPECT_LT(lasted, 3 * tick_ns + 1);
        EXPECT_EQ(console.tick_count(), 13);
        // The distance is negative here: time goes back to the origin, so the count of 13 holds
        // for every offset.
        machine.advance_ns(origin - machine.now_ns());
    }
}

// The pending break cuts the pause of 10 ticks to less than one, and the flag stays set. The five
// pauses after it then take no time at all.
TEST_F(ClockTest, BreakEndsThePauseAndEveryLaterPauseAtOnce) {
    machine.request_break();
    const std::int64_t before = machine.now_ns();
    console.pause_ticks(10);
    EXPECT_TRUE(console.break_flag());
    EXPECT_LT(machine.now_ns() - before, tick_ns);
    const std::int64_t after = machine.now_ns();
    for (int i = 0; i < 5; ++i)
        console.pause_ticks(2);
    EXPECT_EQ(machine.now_ns(), after);
}

// The two conversions must agree to the nanosecond: a tick's start already belongs to it, and one
// nanosecond earlier still belongs to the tick before. For tick 1 that gives 1 and 0.
TEST_F(ClockTest, TickArithmeticAgrees) {
    for (std::int64_t tick : {1LL, 2LL, 3LL, 18LL, 182065LL, 1'000'000'000LL}) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(ticks_elapsed(tick_start_ns(tick)), tick);
        EXPECT_EQ(ticks_elapsed(tick_start_ns(tick) - 1), tick - 1);
    }
    EXPECT_EQ(tick_start_ns(3), 164'776'317);  // three ticks: 0.16478 s
}

// Without a change nothing is due. With one, either a full frame since the last present or a wait
// longer than a frame is enough. The limits differ: exactly frame_ns since the last present is
// due, a wait of exactly frame_ns is not.
TEST(PresentDueTest, AChangeShowsOnceAFrameHasPassedOrBeforeAWaitLongerThanAFrame) {
    constexpr std::int64_t ms = 1'000'000;
    struct Case {
        bool changed;
        std::int64_t since_last_ns, wait_ns;
        bool expected;
    };
    const Case cases[] = {
        {false, 100 * ms, 100 * ms, false},   // nothing new
        {true, 1 * ms, 1 * ms, false},        // a short wait soon after a present: next time
        {true, frame_ns - 1, 1 * ms, false},  // too soon
        {true, frame_ns, 0, true},            // a frame has passed
        {true, 20 * ms, 1 * ms, true},
        {true, 0, frame_ns, false},
        {true, 0, frame_ns + 1, true},  // the wait is long: show it before
        {true, 1 * ms, 100 * ms, true},
        {true, 1 * ms, -5 * ms, false},  // a deadline passed: only what has arrived is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.changed << " " << c.since_last_ns << " " << c.wait_ns);
        constexpr std::int64_t now = 5'000 * ms;
        EXPECT_EQ(present_due(c.changed, now, now - c.since_last_ns, now + c.wait_ns), c.expected);
    }
}

TEST_F(ClockTest, PollKeyReturnsTypedKeysOneByOneInOrder) {
    EXPECT_EQ(console.poll_key(), "");
    machine.type_key(' ');
    machine.type_key(0, 0x3B);  // F1
    machine.type_key(13);
    EXPECT_EQ(console.poll_key(), " ");
    // The length is given because a key without a character starts with a zero byte, which would
    // end a plain C string at once.
    EXPECT_EQ(console.poll_key(), std::string("\0\x3B", 2));
    EXPECT_EQ(console.poll_key(), "\r");
    EXPECT_EQ(console.poll_key(), "");
}

// Two empty polls in a row mean a loop waiting for the clock, so the second one sleeps to the next
// full second: from 30 hundredths that is 700 ms. A waiting key or a pause in between makes it
// return at once, and after a break it idles only 40 ms.
TEST_F(ClockTest, APollAfterAnEmptyOneIdlesUntilTheClocksNextSecond) {
    constexpr std::int64_t ms = 1'000'000;
    struct Case {
        const char* what;
        int hundredths;
        // Before the second poll: a key arrives, the console pauses, a break comes.
        bool key, pause, break_request;
        std::int64_t idle_ns;
    };
    const Case cases[] = {
        {"at a second's start", 0, false, false, false, 1000 * ms},
        {"30 hundredths in", 30, false, false, false, 700 * ms},
        {"99 hundredths in", 99, false, false, false, 10 * ms},
        {"a key waits", 30, true, false, false, 0},
        {"a pause between", 30, false, true, false, 0},
        {"after a break", 30, false, false, true, 40 * ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These hide the fixture's pair, so neither a break nor an earlier empty poll carries over
        // into the next case.
        VirtualMachine machine;
        Console console{machine};
        machine.set_wall_clock({CalendarDate{3, 1, 2027}, TimeOfDay{9, 5, 3, c.hundredths}});
        if (c.break_request) {
            machine.request_break();
            console.pause_ticks(1);  // takes the break, and is no pause after it
        }
        EXPECT_EQ(console.poll_key(), "");  // the first poll of a loop takes what has arrived
        if (c.key) machine.type_key('x');
        if (c.pause) console.pause_ticks(1);
        const std::int64_t before = machine.now_ns();
        console.poll_key();
        EXPECT_EQ(machine.now_ns() - before, c.idle_ns);
    }
}

TEST_F(ClockTest, AFullKeyboardBufferBeepsAndDropsTheKey) {
    for (int i = 0; i < 70; ++i)
        machine.type_key(static_cast<std::uint8_t>('a' + i % 26));
    console.poll_key();
    // Each key beyond the capacity costs one beep, and all of them have sounded by the end of the
    // first poll.
    EXPECT_EQ(machine.beep_count(), 70 - static_cast<int>(Console::keyboard_capacity));
    // Starts at 1 for the key that the poll above already took out.
    int left = 1;
    while (!console.poll_key().empty())
        ++left;
    EXPECT_EQ(left, static_cast<int>(Console::keyboard_capacity));
}

}  // namespace
}  // namespace stundenring
