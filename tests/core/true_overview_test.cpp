// The screens in true local times, as a user goes through them, on the virtual machine.
#include <gtest/gtest.h>

#include <string>

#include "core/city_table.h"
#include "core/true_zones.h"
#include "machines/linux/system_zones.h"
#include "support/virtual_program.h"
#include "support/zones_without.h"

namespace stundenring {
namespace {

using testing::VirtualProgram;

constexpr std::int64_t ms = 1'000'000;
// Seconds east of UTC in Berlin's winter; twice this is its summer time.
constexpr int mez = 3600;

// Loads the system's zones once and shares them between the tests, which only read them.
const CityZones* zones() {
    static const CityZones loaded(linux_system::SystemZones::from_environment());
    return &loaded;
}

LocalDateTime at(CalendarDate date, int hour, int minute, int second, int utc_offset_seconds) {
    return LocalDateTime{date, TimeOfDay{hour, minute, second, 0}, utc_offset_seconds};
}

// The row with its two marker columns.
std::string city_row(const VirtualProgram& program, int index) {
    // 28 columns are the label's 20, a blank, five for the time and two for the marker. Blank
    // marker columns belong to the text, so a marker left standing makes a comparison fail.
    const CityEntry& city = city_table[index];
    return program.machine.text(city.column, city.row, 28);
}

TEST(TrueOverviewTest, EveryRowShowsItsPlacesTimeWithItsMarkerInTheStripeColour) {
    // 13:07 UTC on a machine in Berlin in winter.
    VirtualProgram program(at({23, 12, 2026}, 14, 7, 31, mez), ScreenId::start_up, zones());
    // Each pass draws one row, so all 22 rows stand after 22 passes, about 3.6 s.
    program.run_passes(city_count);
    // At 13:07 UTC Teheran, 3.5 hours ahead, has 16.37. Sydney, 11 hours ahead, has 0.07 of the
    // next day and therefore +1.
    const std::string_view rows[city_count] = {
        "New York............  8.07  ", "Bermudas............  9.07  ",
        "Rio de Janairo...... 10.07  ", "Azoren.............. 12.07  ",
        "London.............. 13.07  ", "Berlin.............. 14.07  ",
        "Dakar............... 13.07  ", "Istanbul............ 16.07  ",
        "Helsinki............ 15.07  ", "Moskau.............. 16.07  ",
        "Johannesburg........ 15.07  ", "Nairobi............. 16.07  ",
        "Teheran............. 16.37  ", "Bankog.............. 20.07  ",
        "Peking.............. 21.07  ", "Tokio............... 22.07  ",
        "Sydney..............  0.07+1", "Samoa...............  2.07+1",
        "Honolulu............  3.07  ", "San Francisco.......  5.07  ",
        "Anchorage...........  4.07  ", "Denver..............  6.07  ",
    };
    for (int index = 0; index < city_count; ++index) {
        SCOPED_TRACE(rows[index]);
        EXPECT_EQ(city_row(program, index), rows[index]);
        const CityEntry& city = city_table[index];
        // The stripes go by the screen's row and not by the place's index: odd rows have colour 7,
        // even ones 8.
        EXPECT_EQ(program.machine.foreground(city.column, city.row, 28), city.row % 2 ? 7 : 8);
    }
    EXPECT_EQ(program.machine.text(57, 1, 10), "23.12.2026");
    EXPECT_EQ(program.machine.text(70, 1, 5), "14:07");
    EXPECT_EQ(program.machine.text(62, 23, 16), "Menue?=LEERTASTE");
}

// The header's date follows the clock across midnight, at the first pass of the new day, and
// the markers count from it; the fixed offsets keep the date of the frame.
TEST(TrueOverviewTest, AtMidnightTheHeaderShowsTheNewDateAndTheMarkersCountFromIt) {
    const int berlin = 5;
    const int tokio = 15;
    const int new_york = 0;
    VirtualProgram program(at({23, 12, 2026}, 23, 59, 50, mez), ScreenId::start_up, zones());
    // Takes about 3.6 s and so stops at 23:59:53, still before midnight.
    program.run_passes(city_count);
    EXPECT_EQ(program.machine.text(57, 1, 10), "23.12.2026");
    EXPECT_EQ(city_row(program, berlin), "Berlin.............. 23.59  ");
    EXPECT_EQ(city_row(program, tokio), "Tokio...............  7.59+1");
    // run_passes counts from the program's start: 88 passes in all are 14.5 s, which leads from
    // 23:59:50 past midnight.
    program.run_passes(4 * city_count);  // to about 00:00:04
    // Compared from column 2 to the date's end, 11 + 44 + 10 = 65 characters, so that the new date
    // can't leave anything behind beside it.
    EXPECT_EQ(program.machine.text(2, 1, 65), "STUNDENRING" + std::string(44, ' ') + "24.12.2026");
    EXPECT_EQ(program.machine.foreground(57, 1, 10), 3);
    EXPECT_EQ(program.machine.text(70, 1, 5), "00:00");
    EXPECT_EQ(city_row(program, berlin), "Berlin..............  0.00  ");
    // Tokio's date hasn't changed, but the machine's has caught up with it, so its +1 goes. New
    // York is still on the 23rd and gets -1.
    EXPECT_EQ(city_row(program, tokio), "Tokio...............  8.00  ");
    EXPECT_EQ(city_row(program, new_york), "New York............ 18.00-1");

    // Without zones the same midnight passes, as Berlin's 0.00 shows, but the header keeps the
    // date it was first drawn with.
    VirtualProgram fixed(at({23, 12, 2026}, 23, 59, 50, mez), ScreenId::start_up);
    fixed.run_passes(5 * city_count);
    EXPECT_EQ(fixed.machine.text(57, 1, 10), "23.12.2026");
    EXPECT_EQ(city_row(fixed, berlin), "Berlin..............  0.00  ");
}

// The pass that shows the new date draws every row again at once: none is left under it with
// the day before's time and marker.
TEST(TrueOverviewTest, AtTheMachinesMidnightEveryRowIsRightAtOnce) {
    VirtualProgram program(at({15, 7, 2026}, 23, 59, 50, 2 * mez), ScreenId::start_up, zones());
    program.run_passes(city_count);
    EXPECT_EQ(city_row(program, 15), "Tokio...............  6.59+1");
    // The count is a total, so each turn plays one more pass and the loop stops at the very pass
    // that brings the new date. Later passes would redraw the rows in turn and hide a stale one.
    for (int pass = city_count + 1; pass < 4 * city_count; ++pass) {
        program.run_passes(pass);
        if (program.machine.text(57, 1, 10) != "15.07.2026") break;
    }
    // Also catches a loop that ran out without a new date. The rows below are right only for this
    // minute.
    ASSERT_EQ(program.machine.text(57, 1, 10), "16.07.2026");
    ASSERT_EQ(program.machine.text(70, 1, 5), "00:00");
    // The moment is 22:00 UTC on 15 July. Honolulu, 10 hours behind, has 12.00 on the 15th and -1;
    // Samoa, 13 hours ahead, has 11.00 on the 16th and no marker.
    const std::string_view rows[city_count] = {
        "New York............ 18.00-1", "Bermudas............ 19.00-1",
        "Rio de Janairo...... 19.00-1", "Azoren.............. 22.00-1",
        "London.............. 23.00-1", "Berlin..............  0.00  ",
        "Dakar............... 22.00-1", "Istanbul............  1.00  ",
        "Helsinki............  1.00  ", "Moskau..............  1.00  ",
        "Johannesburg........  0.00  ", "Nairobi.............  1.00  ",
        "Teheran.............  1.30  ", "Bankog..............  5.00  ",
        "Peking..............  6.00  ", "Tokio...............  7.00  ",
        "Sydney..............  8.00  ", "Samoa............... 11.00  ",
        "Honolulu............ 12.00-1", "San Francisco....... 15.00-1",
        "Anchorage........... 14.00-1", "Denver.............. 16.00-1",
    };
    for (int index = 0; index < city_count; ++index) {
        SCOPED_TRACE(rows[index]);
        EXPECT_EQ(city_row(program, index), rows[index]);
        const CityEntry& city = city_table[index];
        EXPECT_EQ(program.machine.foreground(city.column, city.row, 28), city.row % 2 ? 7 : 8);
    }
}

// 05:07 in Berlin's winter is 04:07 UTC, so New York, 5 hours behind, shows 23.07 of the day
// before. The markers count from Berlin's date.
TEST(TrueOverviewTest, AnOwnTimeIsBerlinsTimeAndEveryPlaceShowsThatMoment) {
    VirtualProgram program(at({23, 12, 2026}, 14, 22, 9, mez), ScreenId::start_up, zones());
    program.type(" 2");
    program.type_line("05");
    program.type_line("07");
    EXPECT_EQ(program.machine.row_text(4), " Angenommene Ortszeit (MEZ): 05:07");
    EXPECT_EQ(program.machine.text(62, 23, 16), "BITTE WARTEN !!!");
    // As long as 22 passes of three ticks, so that every row is drawn once with the own time.
    program.run_for_ns(tick_start_ns(3 * city_count));
    EXPECT_EQ(city_row(program, 0), "New York............ 23.07-1");
    EXPECT_EQ(city_row(program, 5), "Berlin..............  5.07  ");
    EXPECT_EQ(city_row(program, 12), "Teheran.............  7.37  ");
    EXPECT_EQ(city_row(program, 15), "Tokio............... 13.07  ");
    const std::int64_t tick = tick_start_ns(1);
    // Goes tick by tick to stop right when the count gets to 129. The limit of 500 ticks lets a
    // run that hangs fail at the check below instead of looping forever.
    for (int i = 0; i < 500 && program.state().pass_count < 129; ++i)
        program.run_for_ns(tick);
    EXPECT_EQ(program.state().pass_count, 129);
    EXPECT_EQ(city_row(program, 5), "Berlin..............  5.07  ");
    // One more pass and a little over ends the run, and the menu's prompt comes back in place of
    // the request to wait.
    program.run_for_ns(3 * tick + 10 * ms);
    EXPECT_EQ(program.machine.text(62, 23, 16), "Menue?=LEERTASTE");
    // The own time is only shown; the machine's clock must never be set to it.
    EXPECT_TRUE(program.machine.clock_sets().empty());
}

// The banner names the time the own time is taken as: summer time in Berlin's summer.
TEST(TrueOverviewTest, AnOwnTimeTypedWithoutZerosIsBerlinsTimeAndTheBannerNamesItsTime) {
    struct Case {
        LocalDateTime clock;
        std::string_view hour;
        std::string_view minute;
        std::string_view banner;
        std::string_view tokio;
    };
    // 9:05 in July is 07:05 UTC and 16.05 in Tokio; in December it is 08:05 UTC and 17.05. A
    // minute of 60 is no time of day, so the fixed offsets apply and the banner says MEZ even in
    // July: 9 + 8 gives 17, and the fourth and fifth characters of 9:60: give the minutes "0:".
    const Case cases[] = {
        {at({15, 7, 2026}, 14, 22, 9, 2 * mez), "9", "5", " Angenommene Ortszeit (MESZ): 9:5:0",
         "Tokio............... 16.05  "},
        {at({15, 7, 2026}, 14, 22, 9, 2 * mez), " 9", "05", " Angenommene Ortszeit (MESZ):  9:05",
         "Tokio............... 16.05  "},
        {at({23, 12, 2026}, 14, 22, 9, mez), "9", "5", " Angenommene Ortszeit (MEZ): 9:5:0",
         "Tokio............... 17.05  "},
        {at({15, 7, 2026}, 14, 22, 9, 2 * mez), "9", "60",
         " Angenommene Ortszeit (MEZ): 9:60:", "Tokio............... 17.0:  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        VirtualProgram program(c.clock, ScreenId::start_up, zones());
        program.type(" 2");
        program.type_line(c.hour);
        program.type_line(c.minute);
        EXPECT_EQ(program.machine.row_text(4), c.banner);
        program.run_for_ns(tick_start_ns(3 * city_count));
        EXPECT_EQ(city_row(program, 15), c.tokio);
    }
}

TEST(TrueOverviewTest, AnOwnTimeThatIsNoTimeOfDayShowsAsWithFixedOffsets) {
    VirtualProgram program(at({23, 12, 2026}, 14, 22, 9, mez), ScreenId::start_up, zones());
    program.run_passes(city_count);
    // Puts a +1 on the screen first, so that the test can see it vanish once an own time without a
    // date is shown.
    EXPECT_EQ(city_row(program, 16), "Sydney..............  0.22+1");
    program.type(" 2");
    program.type_line("5");
    program.type_line("60");
    program.run_for_ns(tick_start_ns(3 * city_count));
    EXPECT_EQ(city_row(program, 5), "Berlin..............  5.0:  ");
    EXPECT_EQ(city_row(program, 16), "Sydney.............. 15.0:  ");
    // No moment belongs to 5:60, so there is no date to count from, and the marker of the overview
    // before must not stay.
    EXPECT_EQ(program.state().day_marker, "");
}

// Only decimal digits with blanks around are an hour or a minute; whatever else is typed shows
// screen for screen as without the option, which reads it as a number as the old program did.
TEST(TrueOverviewTest, AnOwnTimeThatIsNotDecimalDigitsShowsAsWithoutTheOption) {
    struct Case {
        std::string_view hour;
        std::string_view minute;
        std::string_view berlin;  // as the fixed offsets read it
    };
    // In "$17:00" the first two characters, $1, give hour 1, and the fourth and fifth, ":0", stand
    // as the minutes: 1.:0. In "12:1e1" they are 12 and 1e.
    const Case cases[] = {
        // The hour text is the first two characters of hour, colon and minute.
        {"$17", "00", "Berlin..............  1.:0"},
        {"$A", "00", "Berlin.............. 10.00"},  // hexadecimal
        {"1e1", "00", "Berlin..............  1.:0"},
        {"12", "1e1", "Berlin.............. 12.1e"},
        {"ab", "cd", "Berlin..............  0.cd"},
        {"", "", "Berlin..............  0.9 "},
        {"+5", "07", "Berlin..............  5.07"},
    };
    // Takes all 25 rows, since a difference could also be in the header, the banner or another
    // place's row.
    const auto screen_text = [](const VirtualProgram& program) {
        std::string text;
        for (int row = 1; row <= 25; ++row)
            text += program.machine.row_text(row) + "\n";
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + ":" + std::string(c.minute));
        std::string screens[2];
        // The bool is also the index into screens: the run without zones fills 0, the one with
        // them 1.
        for (const bool true_zones : {false, true}) {
            VirtualProgram program(at({23, 12, 2026}, 14, 22, 9, mez), ScreenId::start_up,
                                   true_zones ? zones() : nullptr);
            program.type(" 2");
            program.type_line(c.hour);
            program.type_line(c.minute);
            program.run_for_ns(tick_start_ns(3 * city_count));
            // Ends after the time, at 26 columns. The comparison of the whole screens covers the
            // marker's columns.
            EXPECT_EQ(program.machine.text(1, 12, 26), c.berlin);
            EXPECT_EQ(program.machine.text(2, 4, 27), "Angenommene Ortszeit (MEZ):");
            screens[true_zones] = screen_text(program);
        }
        EXPECT_EQ(screens[true], screens[false]);
    }
}

// The own time is one instant for the whole run: Berlin's time of day on Berlin's date as it
// was when it was entered, even when Berlin's midnight comes during the run.
TEST(TrueOverviewTest, AnOwnTimeStaysOneInstantWhenBerlinsMidnightComesDuringTheRun) {
    // 23:59:45 in Berlin on the eve of its spring switch; the machine runs on UTC.
    VirtualProgram program(at({28, 3, 2026}, 22, 59, 45, 0), ScreenId::start_up, zones());
    program.type(" 2");
    program.type_line("12");
    program.type_line("00");
    // 12:00 MEZ on 28.03 is 11:00 UTC.
    const auto expect_rows = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(city_row(program, 0), "New York............  7.00  ");
        EXPECT_EQ(city_row(program, 4), "London.............. 11.00  ");
        EXPECT_EQ(city_row(program, 5), "Berlin.............. 12.00  ");
        // 13 hours ahead of 11:00 UTC is midnight of the 29th, one day after the date the own time
        // was entered on, hence +1.
        EXPECT_EQ(city_row(program, 17), "Samoa...............  0.00+1");
        EXPECT_EQ(program.machine.row_text(4), " Angenommene Ortszeit (MEZ): 12:00");
    };
    program.run_for_ns(tick_start_ns(3 * city_count));
    expect_rows("before Berlin's midnight");
    program.run_for_ns(15'000'000'000);  // 00:00:05 in Berlin, 29.03, now summer time
    // The run must still be going, and the header must be past 23:00 UTC, which is Berlin's
    // midnight; otherwise the second look at the rows would prove nothing.
    ASSERT_EQ(program.machine.text(62, 23, 16), "BITTE WARTEN !!!");
    ASSERT_EQ(program.machine.text(70, 1, 5), "23:00");
    expect_rows("after Berlin's midnight");
}

TEST(TrueOverviewTest, ThePrintedPageShowsTheRowsWithTheirMarkers) {
    VirtualProgram program(at({23, 12, 2026}, 14, 7, 31, mez), ScreenId::start_up, zones());
    program.type(" 4");
    // Asserted before the first page is taken, which wouldn't exist if nothing was printed.
    ASSERT_EQ(program.machine.printed_pages().size(), 1u);
    const std::string& page = program.machine.printed_pages()[0];
    // Stops after the minute's colon, so the seconds at which the page is printed don't matter.
    EXPECT_NE(page.find(" STUNDENRING" + std::string(44, ' ') + "23.12.2026   14:07:"),
              std::string::npos)
        << page;
    // The page sets two places side by side, 11 apart in the table: Berlin is 5 and Sydney 16. A
    // place without a marker still ends in two blanks, as Denver does below.
    EXPECT_NE(page.find("\nBerlin.............. 14.07                  "
                        "Sydney..............  0.07+1\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("\nJohannesburg........ 15.07                  "
                        "Denver..............  6.07  \n"),
              std::string::npos)
        << page;
}

// A place whose zone the data lacks keeps its row, without a time, on the screen through the
// minutes and on the printed page; the other places show theirs.
TEST(TrueOverviewTest, APlaceWithoutAZoneShowsDashesForItsTime) {
    const int teheran = 12;
    const int tokio = 15;
    // Handed to the program by address, so it is declared first and outlives it.
    const CityZones without_teheran{testing::ZonesWithout({"Asia/Tehran"})};
    VirtualProgram program(at({23, 12, 2026}, 14, 7, 31, mez), ScreenId::start_up,
                           &without_teheran);
    program.run_passes(city_count);
    EXPECT_EQ(city_row(program, teheran), "Teheran............. --.--  ");
    // Row 8 is even, so a row of dashes keeps colour 8 and the stripes aren't broken.
    EXPECT_EQ(program.machine.foreground(45, 8, 28), 8);
    EXPECT_EQ(city_row(program, tokio), "Tokio............... 22.07  ");
    program.run_for_ns(60'000 * ms);
    EXPECT_EQ(city_row(program, teheran), "Teheran............. --.--  ");
    // Tokio has gone on to the next minute, which shows that rows were drawn again and that the
    // dashes aren't just left from the first time.
    EXPECT_EQ(city_row(program, tokio), "Tokio............... 22.08  ");
    program.type(" 4");
    ASSERT_EQ(program.machine.printed_pages().size(), 1u);
    EXPECT_NE(program.machine.printed_pages()[0].find(
                  "\nBermudas............  9.08                  Teheran............. --.--  \n"),
              std::string::npos)
        << program.machine.printed_pages()[0];
}

TEST(TrueOverviewTest, TheRowsFollowAClockSetInMenuItemThree) {
    VirtualProgram program(at({23, 12, 2026}, 12, 0, 0, 0), ScreenId::start_up, zones());
    program.type(" 3");
    // Answers the prompt for the date with nothing typed; the time comes at the next one.
    program.type_line("");
    program.type_line("23:30:00");
    program.run_for_ns(tick_start_ns(3 * city_count));
    EXPECT_EQ(program.machine.text(70, 1, 5), "23:30");
    // The machine runs on UTC, so the markers count from the UTC date, and at 23:30 even Berlin is
    // a day ahead with 0.30+1. London, at UTC in winter, has none.
    EXPECT_EQ(city_row(program, 5), "Berlin..............  0.30+1");
    EXPECT_EQ(city_row(program, 15), "Tokio...............  8.30+1");
    EXPECT_EQ(city_row(program, 4), "London.............. 23.30  ");
}

}  // namespace
}  // namespace stundenring
