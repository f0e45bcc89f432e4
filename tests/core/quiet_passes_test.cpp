// Sleeping through quiet passes: the arithmetic of which passes, and a differential proof on
// the virtual machine that the sleeping run shows and does what the waking run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/scan_codes.h"
#include "core/quiet_passes.h"
#include "core/true_zones.h"
#include "machines/linux/system_zones.h"
#include "support/differential_run.h"
#include "support/zones_without.h"

namespace stundenring {
namespace {

using testing::play_twice;
using testing::ScriptEvent;

// Times in the scripts are nanoseconds. The 64-bit type matters, since 3 * s no longer fits into
// 32 bits.
constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t s = 1000 * ms;

// An outlook in which only the next second limits the sleep. The tests then change one thing each,
// so that a shorter sleep has one cause.
PassOutlook all_rows_current(std::int64_t tick, std::int64_t next_second_ns) {
    PassOutlook outlook;
    outlook.tick = tick;
    outlook.next_second_ns = next_second_ns;
    // A second that begins less than this after a pass's end may already show in that pass's
    // header, so the sleep has to end with that pass.
    outlook.doubt_ns = 2 * ms;
    outlook.row_current.fill(true);
    return outlook;
}

// A pass is three ticks, about 165 ms. For a second at 17.000 s the third pass ends 28 ms too
// early, at 16.972 s, and the fourth at 17.137 s shows it: 4 passes. With the second 1 ms after
// the third pass's end the 2 ms of doubt reach it: 3.
TEST(QuietPassesTest, SleepsToThePassWhoseHeaderMayShowTheNextSecond) {
    // Pass ends from tick 300: 303 -> 16.642 s, 306 -> 16.807 s, 309 -> 16.972 s, 312 -> 17.137 s.
    struct Case {
        const char* what;
        std::int64_t next_second_ns;
        int passes;
    };
    // A second that has begun already still gives 1 and not 0; without a key, a break or the run's
    // end, the pass under way is waited out.
    const Case cases[] = {
        {"the second begins inside the fourth pass", 17'000 * ms, 4},
        {"it begins 1 ms after the third pass's end: in doubt", tick_start_ns(309) + 1 * ms, 3},
        {"it begins 3 ms after: the fourth", tick_start_ns(309) + 3 * ms, 4},
        {"it begins at the first pass's end", tick_start_ns(303), 1},
        {"it began already", 16'000 * ms, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(passes_to_sleep(all_rows_current(300, c.next_second_ns)), c.passes);
    }
}

TEST(QuietPassesTest, KeysBreaksStaleRowsAndTheRunsEndShortenTheSleep) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change)(PassOutlook&);
        int passes;
    };
    // With next_city 7 the passes draw rows 7, 8, 9 and so on. A stale row 9 belongs to the third
    // pass and gives 3, while row 20 would come in the fourteenth, past the sleep of 6. An ending
    // pass allows two passes fewer than its number: 5 gives 3, 1 and 2 give 0, and 40 is too far
    // off to matter.
    const Case cases[] = {
        {"nothing", [](PassOutlook&) {}, 6},
        {"a key waits", [](PassOutlook& o) { o.key_waiting = true; }, 0},
        {"the break flag", [](PassOutlook& o) { o.break_flag = true; }, 0},
        {"the next row is stale", [](PassOutlook& o) { o.row_current[7] = false; }, 1},
        {"the third row is stale", [](PassOutlook& o) { o.row_current[9] = false; }, 3},
        {"a row past the sleep is stale", [](PassOutlook& o) { o.row_current[20] = false; }, 6},
        {"rows wrap after Denver",
         [](PassOutlook& o) {
             // From 21 the rows go on with 0 and 1, so the stale row 1 is the third.
             o.next_city = 21;
             o.row_current[1] = false;
         },
         3},
        {"the run ends with the next pass", [](PassOutlook& o) { o.ending_pass = 1; }, 0},
        {"the run ends with the second", [](PassOutlook& o) { o.ending_pass = 2; }, 0},
        {"the run ends with the fifth: its last pass is awake",
         [](PassOutlook& o) { o.ending_pass = 5; }, 3},
        {"the run ends later", [](PassOutlook& o) { o.ending_pass = 40; }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Pass 5 ends at 823.9 ms and pass 6 at 988.7 ms, so the second at 950 ms gives 6 passes
        // when nothing else shortens the sleep.
        PassOutlook outlook = all_rows_current(0, 950 * ms);  // pass 6 ends at 988.7 ms
        // Set before the change is applied, because the wrapping case puts its own value over it.
        outlook.next_city = 7;
        c.change(outlook);
        EXPECT_EQ(passes_to_sleep(outlook), c.passes);
    }
}

LocalDateTime at(CalendarDate date, int hour, int minute, int second, int hundredths,
                 int utc_offset_seconds = 0) {
    return LocalDateTime{date, TimeOfDay{hour, minute, second, hundredths}, utc_offset_seconds};
}

ScriptEvent key(std::int64_t at_ns, int character, int scan_code = 0) {
    return ScriptEvent{ScriptEvent::key, at_ns, character, scan_code};
}

// Gives all keys of the string the same instant, so they come as one burst. The cast keeps
// characters above 127 from turning negative.
void type(std::vector<ScriptEvent>& events, std::int64_t at_ns, const std::string& keys) {
    for (const char c : keys)
        events.push_back(key(at_ns, static_cast<unsigned char>(c)));
}

// Loaded once, at the first call, and kept to the end of the program, so scripts can hold the bare
// pointer.
const CityZones* zones() {
    static const CityZones loaded(linux_system::SystemZones::from_environment());
    return &loaded;
}

const CityZones* zones_without_teheran() {
    static const CityZones loaded{testing::ZonesWithout({"Asia/Tehran"})};
    return &loaded;
}

struct Script {
    const char* what;
    LocalDateTime start;
    std::vector<ScriptEvent> events;
    std::int64_t length_ns;
    // Guards against an empty proof: two runs that both miss the screen a script is about would
    // agree as well. The default suits scripts that stay in the overview.
    ScreenId reaches = ScreenId::main_screen_redraw;  // a screen the script gets to
    // Null plays the script with the fixed offsets.
    const CityZones* true_zones = nullptr;
};

// Space opens the menu, 2 chooses the own time, then hour 05 and minute 07 follow. Further keys
// come from 5 s on, when the run is under way.
std::vector<ScriptEvent> own_time_run_with_keys(int keys_during_run) {
    std::vector<ScriptEvent> events;
    type(events, 2 * s, " 2");
    type(events, 3 * s, "05\r");
    type(events, 3 * s + 400 * ms, "07\r");
    // Spreads the keys over 15 s: 12 keys are 1.25 s apart, 10 000 are 1.5 ms apart. With 0 keys
    // the body never runs, so nothing is divided by zero.
    for (int i = 0; i < keys_during_run; ++i)
        events.push_back(key(5 * s + i * (15 * s / keys_during_run) + 1, 'a' + i % 26));
    return events;
}

std::vector<Script> scripts() {
    const CalendarDate day{24, 12, 1995};
    std::vector<Script> table;
    // The hundredths shift the clock's seconds against the passes, so that a second begins at
    // different places within a pass.
    for (const int hundredths : {0, 1, 37, 99})
        table.push_back(
            {"the overview from any hundredth", at(day, 14, 7, 31, hundredths), {}, 70 * s});
    // The hour changes 1.5 s into the script, so minute and hour turn over together while the rows
    // are still being drawn.
    table.push_back({"minute and hour", at(day, 14, 59, 58, 50), {}, 30 * s});
    table.push_back({"midnight and the year", at({31, 12, 1995}, 23, 59, 57, 3), {}, 30 * s});
    {
        std::vector<ScriptEvent> events;
        // Pass n ends at tick 3 * n, so each of these keys comes at the very instant a pass ends,
        // where sleeping and waking could disagree about which pass sees it.
        for (int pass = 20; pass < 40; ++pass)
            events.push_back(key(tick_start_ns(3 * pass), 'x'));
        events.push_back(key(tick_start_ns(3 * 50) - 1'000, 'y'));  // 1 µs before a pass end
        // One nanosecond before the end, the closest a key can come and still be in the pass.
        events.push_back(key(tick_start_ns(3 * 60) - 1, 'z'));
        events.push_back(key(tick_start_ns(3 * 70), ' '));
        type(events, 7 * s, "1");
        table.push_back({"keys on and just before pass ends", at(day, 14, 7, 31, 42), events,
                         14 * s, ScreenId::main_menu});
    }
    {
        std::vector<ScriptEvent> events;
        // All 70 keys come at one instant, so that both runs have to take, or drop, the same ones.
        type(events, 5 * s + 123 * ms, std::string(70, 'q'));
        type(events, 9 * s + 5 * ms, std::string(70, 'r'));
        events.push_back(key(25 * s, ' '));
        table.push_back(
            {"floods of 70 keys", at(day, 14, 7, 31, 60), events, 30 * s, ScreenId::main_menu});
    }
    table.push_back({"space in the middle of a sleep",
                     at(day, 14, 7, 31, 20),
                     {key(6 * s + 410 * ms + 7, ' '), key(8 * s, '1')},
                     14 * s,
                     ScreenId::main_menu});
    table.push_back({"an own-time run with keys typed during it", at(day, 14, 7, 31, 0),
                     own_time_run_with_keys(12), 30 * s, ScreenId::clock_restore});
    table.push_back({"10 000 keys during an own-time run", at(day, 14, 7, 31, 0),
                     own_time_run_with_keys(10'000), 30 * s, ScreenId::clock_restore});
    table.push_back({"a break during a sleep",
                     at(day, 14, 7, 31, 55),
                     {ScriptEvent{ScriptEvent::break_request, 6 * s + 300 * ms}},
                     12 * s});
    // Steps are in milliseconds: an hour back, a day forward, then half a second forward and 0.7 s
    // back. The small ones move the start of the next second, for which a sleep was planned.
    table.push_back({"clock steps during sleeps",
                     at(day, 14, 7, 31, 10),
                     {ScriptEvent{ScriptEvent::clock_step, 5 * s + 333 * ms, -3'600'000},
                      ScriptEvent{ScriptEvent::clock_step, 9 * s + 71 * ms, 86'400'000},
                      ScriptEvent{ScriptEvent::clock_step, 12 * s + 500 * ms + 3, 500},
                      ScriptEvent{ScriptEvent::clock_step, 15 * s + 1, -700}},
                     30 * s});
    // The run's rows are all current from 7.1 s on, so that 7.3 s is in the middle of a sleep:
    // stops that end before its planned end, after it, and long after.
    for (const int stop_ms : {100, 400, 5'000, 60'000}) {
        // No keys during the run, so that only the stop can disturb its sleeps.
        std::vector<ScriptEvent> events = own_time_run_with_keys(0);
        events.push_back(ScriptEvent{ScriptEvent::stop, 7 * s + 300 * ms + 7, stop_ms});
        // The script is longer by the stop, 90 s for a stop of 60 s, so that the run still has
        // time to end and reach its last screen.
        table.push_back({"an own-time run stopped in a sleep", at(day, 14, 7, 31, 0), events,
                         30 * s + stop_ms * ms, ScreenId::clock_restore});
    }
    table.push_back({"the overview stopped in a sleep",
                     at(day, 14, 7, 31, 30),
                     {ScriptEvent{ScriptEvent::stop, 5 * s + 420 * ms, 2'345}},
                     12 * s});
    {
        std::vector<ScriptEvent> events;
        type(events, 3 * s, " 3");
        type(events, 4 * s, "31.12.1999\r");
        // With the clock set to 23:59:50 at 5 s, the year 2000 begins at about 15 s, shortly
        // before the print.
        type(events, 5 * s, "23:59:50\r");  // the program sets the clock itself
        type(events, 16 * s, " 4");         // a print that fails: its box
        events.push_back(key(19 * s + 5 * ms, 13));
        type(events, 21 * s, "1");
        type(events, 24 * s, " 0");  // the farewell box
        events.push_back(key(27 * s + 7 * ms, 13));
        events.push_back(ScriptEvent{ScriptEvent::failing_prints});
        table.push_back({"menu, prompts and both boxes", at(day, 14, 7, 31, 77), events, 30 * s,
                         ScreenId::end});
    }
    {
        // Berlin's clocks go forward at 01:00 UTC on 29.03.2026.
        Script true_zones{"true local times across a summer-time switch",
                          at({29, 3, 2026}, 0, 59, 41, 13),
                          {},
                          40 * s};
        // The switch comes 18.87 s after the start, which leaves about 21 s in which the rows must
        // show summer time.
        true_zones.true_zones = zones();
        table.push_back(true_zones);
        // Back into the minute before midnight, whose rows still show: the date goes back.
        Script set_back{"true local times, the clock set back across midnight",
                        at({31, 12, 1999}, 23, 59, 56, 55),
                        {ScriptEvent{ScriptEvent::clock_step, 3834849802, -57165}},
                        8 * s};
        // The step comes at 3.83 s, when the clock shows 00:00:00.38 on 1 January; 57.165 s back
        // is 23:59:03.22 on 31 December.
        set_back.true_zones = zones();
        table.push_back(set_back);
        Script own_time{"an own time in true local times", at({29, 3, 2026}, 0, 59, 41, 13),
                        own_time_run_with_keys(3), 30 * s, ScreenId::clock_restore};
        // The switch at 18.87 s falls into the run, whose own time was entered at 3.4 s.
        own_time.true_zones = zones();
        table.push_back(own_time);
        // The machine's midnight redraws every row at once, in the overview and in a run.
        Script midnight{"true local times across the machine's midnight",
                        at({15, 7, 2026}, 23, 59, 50, 17, 7200),
                        {},
                        30 * s};
        // The offset of 7200 s puts the machine on summer time, and its midnight comes 9.83 s
        // after the start.
        midnight.true_zones = zones();
        table.push_back(midnight);
        Script midnight_run{"an own time in true local times across the machine's midnight",
                            at({15, 7, 2026}, 23, 59, 40, 61, 7200), own_time_run_with_keys(2),
                            30 * s, ScreenId::clock_restore};
        // Starts ten seconds earlier than the script before, so that midnight, at 19.39 s, comes
        // after the own time is entered and during its run.
        midnight_run.true_zones = zones();
        table.push_back(midnight_run);
        Script no_zone{"true local times with a place without a zone",
                       at({23, 12, 2026}, 14, 7, 31, 40),
                       {},
                       40 * s};
        no_zone.true_zones = zones_without_teheran();
        table.push_back(no_zone);
    }
    return table;
}

// Plays each script twice, waking for every pass and sleeping through quiet ones. The two runs
// must not differ, and sleeping must not wait more often than waking.
TEST(QuietPassesTest, SleepingShowsAndDoesWhatWakingForEveryPassDoes) {
    for (const Script& script : scripts()) {
        SCOPED_TRACE(script.what);
        const testing::DifferentialOutcome outcome =
            play_twice(script.start, script.events, script.length_ns, script.true_zones);
        EXPECT_EQ(outcome.difference, "");
        EXPECT_LE(outcome.waits_sleeping, outcome.waits_plain);
        EXPECT_NE(std::find(outcome.screens.begin(), outcome.screens.end(), script.reaches),
                  outcome.screens.end());
    }
}

// Own places: one, seven with the same zone twice and both sides of the date line, all 22. The
// rows after the last stay empty and never wake the cycle; no more wake-ups than the old places.
TEST(QuietPassesTest, OwnPlacesSleepAsTheOldPlacesDoAndShowWhatWakingForEveryPassShows) {
    const std::vector<std::string_view> seven = {
        "Pacific/Kiritimati", "Asia/Kolkata",    "Pacific/Pago_Pago", "Asia/Kolkata",
        "America/St_Johns",   "Australia/Eucla", "Europe/London"};
    std::vector<std::vector<Place>> lists(3);
    lists[0].push_back({"Kathmandu...........", "Asia/Kathmandu", 0});
    // Each row gets a letter of its own, so that the two rows with Asia/Kolkata can be told apart
    // when a difference shows.
    for (std::size_t i = 0; i < seven.size(); ++i)
        lists[1].push_back({std::string(20, static_cast<char>('a' + i)), std::string(seven[i]), 0});
    // Fills all 22 rows by going round the seven zones: row 7 has the zone of row 0 again.
    for (int i = 0; i < city_count; ++i)
        lists[2].push_back({std::string(20, static_cast<char>('A' + i)),
                            std::string(seven[static_cast<std::size_t>(i) % seven.size()]), 0});
    const std::vector<Script> played = {
        {"midnight and the year", at({31, 12, 1995}, 23, 59, 57, 3, 3600), {}, 30 * s},
        {"an own-time run with keys typed during it", at({29, 3, 2026}, 0, 59, 41, 13),
         own_time_run_with_keys(12), 30 * s, ScreenId::clock_restore},
    };
    for (const Script& script : played) {
        // Played once per script, outside the inner loop, as the measure of wake-ups for all three
        // lists.
        const testing::DifferentialOutcome old =
            play_twice(script.start, script.events, script.length_ns, zones());
        for (const std::vector<Place>& places : lists) {
            SCOPED_TRACE(std::string(script.what) + ", " + std::to_string(places.size()) +
                         " places");
            // Handed over by address, so it has to live until play_twice returns.
            const CityZones own(linux_system::SystemZones::from_environment(), places);
            const testing::DifferentialOutcome outcome =
                play_twice(script.start, script.events, script.length_ns, &own);
            EXPECT_EQ(outcome.difference, "");
            EXPECT_LE(outcome.waits_sleeping, outcome.waits_plain);
            EXPECT_LE(outcome.waits_sleeping, old.waits_sleeping);
            EXPECT_NE(std::find(outcome.screens.begin(), outcome.screens.end(), script.reaches),
                      outcome.screens.end());
        }
    }
}

TEST(QuietPassesTest, TheQuietOverviewWakesOnceASecond) {
    // Starting at 31.37 s, the 120 s cross two minutes, after 28.63 s and after 88.63 s. With the
    // first drawing that makes three rounds of 22 rows, the 3 * 22 in the limit below.
    const testing::DifferentialOutcome outcome =
        play_twice(at({24, 12, 1995}, 14, 7, 31, 37), {}, 120 * s);
    EXPECT_EQ(outcome.difference, "");
    // Once a second instead of six times, and each of the 22 passes after the redraw and
    // after each of the two minute boundaries.
    EXPECT_LE(outcome.waits_sleeping, 120 + 3 * 22);
    // About 728 passes fit into 120 s. This lower limit shows that the plain run really wakes for
    // each pass, so the comparison means something.
    EXPECT_GE(outcome.waits_plain, 6 * 120);
}

}  // namespace
}  // namespace stundenring
