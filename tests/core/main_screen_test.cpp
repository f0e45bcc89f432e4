// The live overview, pass after pass, on the virtual machine.
#include <gtest/gtest.h>

#include "console/clock_text.h"
#include "core/city_table.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

using testing::VirtualProgram;

// The date defaults to one fixed day, since most tests here turn on the time of day; the header
// test passes its own date to cross a year's end.
LocalDateTime at(int hour, int minute, int second, CalendarDate date = {24, 12, 1995}) {
    return LocalDateTime{date, TimeOfDay{hour, minute, second, 0}};
}

// 26 columns are a label padded with dots to 20 and a time of six, as in "New York............
// 1.05".
std::string city_row(const VirtualProgram& program, int index) {
    const CityEntry& city = city_table[index];
    return program.machine.text(city.column, city.row, 26);
}

bool city_area_is_empty(const VirtualProgram& program) {
    for (int row = 7; row <= 17; ++row) {
        if (!program.machine.row_text(row).empty()) return false;
    }
    return true;
}

// run_passes takes the number of passes since the program started, not how many more to run: the
// loop asks for 1, 2, 3 and so on, and each step adds a single row. Were the passes added up, the
// second step would already fill the row that must still be blank.
TEST(MainScreenTest, RowsAppearOnePerPassInIndexOrderAfterAnEmptyStart) {
    VirtualProgram program(at(7, 5, 0));
    EXPECT_TRUE(city_area_is_empty(program));
    EXPECT_EQ(program.machine.text(62, 23, 16), "Menue?=LEERTASTE");
    EXPECT_EQ(program.machine.foreground(62, 23, 16), 4);
    for (int pass = 1; pass <= city_count; ++pass) {
        SCOPED_TRACE(pass);
        program.run_passes(pass);
        // The places checked here lie whole hours apart, so at 7:05 each row ends in .05, whatever
        // its hour. The label's dots cannot match, because blanks or hour digits stand between
        // them and the minutes.
        EXPECT_NE(city_row(program, pass - 1).find(".05"), std::string::npos);
        if (pass < city_count) {
            EXPECT_EQ(city_row(program, pass), std::string(26, ' '));
        }
    }
    // The index wraps to 0 after the last city, so the next pass starts the round again.
    EXPECT_EQ(program.state().city_index, 0);
}

// The cases cross midnight both ways: Denver is eight hours behind, so 7.05 becomes 23.05 of the
// day before, and Istanbul one ahead, so 23.59 becomes 0.59. Berlin keeps colour 8 at 7:05 and at
// 0:00, so the colour does not hang on the hour.
TEST(MainScreenTest, AfterTwentyTwoPassesTheRowsMatchTheClock) {
    struct Case {
        LocalDateTime clock;
        int index;
        std::string text;
        int colour;
    };
    const Case cases[] = {
        {at(7, 5, 0), 0, "New York............  1.05", 7},
        {at(7, 5, 0), 5, "Berlin..............  7.05", 8},
        {at(7, 5, 0), 12, "Teheran............. 10.05", 8},
        {at(7, 5, 0), 21, "Denver.............. 23.05", 7},
        {at(23, 59, 0), 3, "Azoren.............. 21.59", 8},
        {at(23, 59, 0), 7, "Istanbul............  0.59", 8},
        {at(23, 59, 0), 15, "Tokio...............  7.59", 7},
        {at(0, 0, 0), 4, "London.............. 23.00", 7},
        {at(0, 0, 0), 5, "Berlin..............  0.00", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VirtualProgram program(c.clock);
        program.run_passes(city_count);
        EXPECT_EQ(city_row(program, c.index), c.text);
        const CityEntry& city = city_table[c.index];
        EXPECT_EQ(program.machine.foreground(city.column, city.row, 26), c.colour);
    }
}

// A row appears exactly when its pass ends: the second at the start of tick 6, and not a
// nanosecond sooner.
TEST(MainScreenTest, APassLastsThreeTicks) {
    VirtualProgram program(at(12, 0, 0));
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        // The target counts from the program's start but run_for_ns takes a length, so the time
        // already run is taken off.
        program.run_for_ns(tick_start_ns(3 * pass) - 1 - program.elapsed_ns());
        EXPECT_EQ(city_row(program, pass - 1), std::string(26, ' '));
        program.run_for_ns(1);
        EXPECT_NE(city_row(program, pass - 1), std::string(26, ' '));
    }
}

// Starting at 23:59:58, 2.14 s lead to 00:00:00 and 3.13 s to 00:00:01. The old date beside the
// new time is expected: passes redraw only the time, and the date changes with the next whole
// frame.
TEST(MainScreenTest, HeaderTimeFollowsTheClockWhileTheDateWaitsForTheNextFrame) {
    VirtualProgram program(at(23, 59, 58, {31, 12, 1999}));
    EXPECT_EQ(program.machine.text(57, 1, 21), "31.12.1999   23:59:58");
    program.run_passes(13);  // 2.14 s
    EXPECT_EQ(program.machine.text(57, 1, 21), "31.12.1999   00:00:00");
    program.run_passes(19);  // 3.13 s
    EXPECT_EQ(program.machine.text(57, 1, 21), "31.12.1999   00:00:01");
    EXPECT_EQ(program.machine.foreground(57, 1, 21), 3);
}

// A row keeps the hour that was read for it until its own turn comes again. Twelve passes end at
// 1.98 s, just before the hour, so row 12 still gets 7:59 and row 13 is the first to get 8:00.
TEST(MainScreenTest, RowsRefreshedAfterAFullHourShowTheNewHour) {
    VirtualProgram program(at(7, 59, 58));
    program.run_passes(city_count);  // 3.6 s: the hour turns during pass 13
    EXPECT_EQ(city_row(program, 0), "New York............  1.59");
    EXPECT_EQ(city_row(program, 5), "Berlin..............  7.59");
    EXPECT_EQ(city_row(program, 12), "Teheran............. 10.59");  // read just before 8:00
    EXPECT_EQ(city_row(program, 13), "Bankog.............. 14.00");
    EXPECT_EQ(city_row(program, 21), "Denver..............  0.00");
    // One more pass refreshes row 0 alone; row 5 keeps the old hour until pass 28.
    program.run_passes(city_count + 1);
    EXPECT_EQ(city_row(program, 0), "New York............  2.00");
    EXPECT_EQ(city_row(program, 5), "Berlin..............  7.59");
}

// Keys with character 0 carry their meaning in the second argument, so both kinds are tried. The
// rows must come out as without any key, and last_key must hold none of them at the end.
TEST(MainScreenTest, KeysOtherThanTheSpaceBarHaveNoEffect) {
    VirtualProgram program(at(7, 5, 0));
    program.machine.type_key(0, 0x3B);  // F1
    program.machine.type_key('1');
    program.machine.type_key(13);
    program.machine.type_key(0, 0x48);  // Up
    program.run_passes(city_count);
    EXPECT_EQ(city_row(program, 0), "New York............  1.05");
    EXPECT_EQ(city_row(program, 21), "Denver.............. 23.05");
    EXPECT_EQ(program.state().last_key, "");
}

TEST(MainScreenTest, AfterBreakThePassesRunWithoutTheirPause) {
    VirtualProgram program(at(7, 5, 0));
    program.machine.request_break();
    // 22 passes of 40 ms: the key poll's idle time is all that is left
    program.run_for_ns(22 * 40'000'000 + 10'000'000);
    EXPECT_EQ(city_row(program, 21), "Denver.............. 23.05");
    // The index is 0 when a round is complete, so a higher one shows that the next round has
    // begun.
    EXPECT_GT(program.state().city_index, 0);
}

// An own-time run, which counts its passes, stopped (Ctrl+Z, SIGSTOP) that far into it for that
// long and continued: the passes and waits of the 2 s that follow, and the header right after.
struct AfterStop {
    double passes = 0;
    int waits = 0;
    std::string header, clock;
};
// Both counts are taken before the stop, so the pass and the wait that it cuts short are included.
// A stop_ns of 0 gives the run without a stop to compare with.
AfterStop after_stop(bool sleeping, std::int64_t into_run_ns, std::int64_t stop_ns) {
    VirtualProgram program(at(14, 7, 31));
    program.console.set_sleeps_through_quiet_passes(sleeping);
    program.type(" 2");
    program.type_line("05");
    program.type_line("07");
    program.run_for_ns(into_run_ns);
    const double passes_before = program.state().pass_count;
    const int waits_before = program.machine.wait_count();
    if (stop_ns > 0) program.machine.stop_program_for(stop_ns);
    // One millisecond lets the continued program redraw its header. Header and clock must both be
    // read now, before the 2 s run moves them on.
    program.run_for_ns(1'000'000);
    AfterStop after;
    after.header = program.machine.text(70, 1, 8);
    after.clock = time_text(program.machine.local_time().time);
    program.run_for_ns(2'000'000'000);
    after.passes = program.state().pass_count - passes_before;
    after.waits = program.machine.wait_count() - waits_before;
    return after;
}

// Two lengths of stop tell making up from merely going on: at three ticks a pass, 60 s would bring
// some 364 extra passes and 1 s about 6, so equal counts rule it out. One pass more than without a
// stop is allowed, for the one that ends early.
TEST(MainScreenTest, AfterAStopThePassesGoOnWithoutMakingUpForIt) {
    constexpr std::int64_t s = 1'000'000'000;
    // A pass's pause, or a sleep through quiet passes (5.3 s in, the rows are current).
    for (const std::int64_t into_run_ns : {s + 40'000'000, 5 * s + 300'000'000}) {
        for (const bool sleeping : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (sleeping ? "sleeping" : "awake") << ", "
                                              << into_run_ns << " ns into the run");
            const AfterStop unstopped = after_stop(sleeping, into_run_ns, 0);
            const AfterStop brief = after_stop(sleeping, into_run_ns, s);
            const AfterStop stopped = after_stop(sleeping, into_run_ns, 60 * s);
            EXPECT_EQ(stopped.header, stopped.clock);  // the time at once
            // Nothing made up for the time stopped, however long, and nothing counted for it:
            // the pass the stop came in ends at once, asleep or awake, and the next ones come
            // at their pace.
            EXPECT_EQ(stopped.passes, brief.passes);
            EXPECT_GE(stopped.passes, unstopped.passes);
            EXPECT_LE(stopped.passes, unstopped.passes + 1);
            // A program that woke again and again to catch up could still count its passes
            // rightly; the number of waits would give it away.
            EXPECT_LE(stopped.waits, unstopped.waits + 1);
        }
    }
}

}  // namespace
}  // namespace stundenring
