// The screens behind the overview, as a user goes through them, on the virtual machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/scan_codes.h"
#include "core/city_table.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

using testing::VirtualProgram;

// Runs the whole program on a virtual machine and judges it by what a user would see: text cells,
// colours, the attention place, printed pages and the exit status. A test builds a VirtualProgram,
// types keys, lets virtual time pass and then reads the screen, so nothing depends on the real
// clock. Keys sent through program.type are acted on before it returns, while those put straight
// into the machine wait until the program is run. Each case gets a program of its own, so no state
// passes from one to the next.
constexpr std::int64_t ms = 1'000'000;

LocalDateTime at(int hour, int minute, int second, CalendarDate date = {24, 12, 1995}) {
    return LocalDateTime{date, TimeOfDay{hour, minute, second, 0}};
}

// The 26 cells are 20 for the dotted name, one blank and five for the time, as in "New
// York............ 23.07".
std::string city_row(const VirtualProgram& program, int index) {
    const CityEntry& city = city_table[index];
    return program.machine.text(city.column, city.row, 26);
}

// The hints compared here are all exactly 16 characters long, so one fixed read covers each of
// them with no padding to strip.
std::string hint(const VirtualProgram& program) {
    return program.machine.text(62, 23, 16);
}

TEST(MenuTest, SpaceOpensTheMenuWhoseClockKeepsTicking) {
    VirtualProgram program(at(14, 7, 31));
    program.run_passes(3);
    program.type(" ");
    EXPECT_EQ(hint(program), "Bitte ausw\x84hlen!");
    EXPECT_EQ(program.machine.row_text(6), " Auswahlmenue");
    // The literal is split after \x9A because a hex escape takes in every hex digit that follows,
    // and the "be" of "bersicht" would become part of it.
    EXPECT_EQ(program.machine.row_text(10),
              " 1 = Stundenring, \x9A"
              "bersicht");
    EXPECT_EQ(program.machine.row_text(12), " 2 = Stundenring, Zeit selbst eingeben");
    EXPECT_EQ(program.machine.row_text(14), " 3 = Systemzeit und -Datum \x84ndern");
    EXPECT_EQ(program.machine.row_text(16),
              " 4 = Stundenring \x9A"
              "bersicht drucken");
    EXPECT_EQ(program.machine.row_text(19), " 0 = Programm beenden");
    EXPECT_EQ(program.machine.foreground(1, 19, 80), 3);
    // A full second always crosses a second boundary, so the clock text must differ wherever in
    // the second the first reading fell.
    const std::string before = program.machine.text(70, 1, 8);
    program.run_for_ns(1000 * ms);
    EXPECT_NE(program.machine.text(70, 1, 8), before);
}

TEST(MenuTest, SleepsUntilEachNewSecondShowsItOnTimeAndAnswersAKeyAtOnce) {
    // The clock starts at 14:07:31.30.
    VirtualProgram program(LocalDateTime{{24, 12, 1995}, TimeOfDay{14, 7, 31, 30}});
    program.run_passes(3);
    program.type(" ");
    // Adds the 300 ms the clock had at the start to find the place within the current second. At
    // 250 ms elapsed that is 550, which leaves 450 ms. Exactly on a boundary it gives a whole
    // second, not zero.
    const auto until_next_second_ns = [&] {
        return 1000 * ms - (program.elapsed_ns() + 300 * ms) % (1000 * ms);
    };
    program.run_for_ns(until_next_second_ns());  // at the start of a second
    const int waits_before = program.machine.wait_count();
    for (const char* second : {"14:07:33", "14:07:34", "14:07:35"}) {
        SCOPED_TRACE(second);
        // Stops 1 ms before the boundary, where the new second must not show yet. The next run
        // ends 50 ms after it, where it must.
        program.run_for_ns(until_next_second_ns() - ms);
        EXPECT_NE(program.machine.text(70, 1, 8), second);
        program.run_for_ns(ms + 50 * ms);
        EXPECT_EQ(program.machine.text(70, 1, 8), second);
    }
    // One wake a second, and no more.
    EXPECT_LE(program.machine.wait_count() - waits_before, 4);
    // The loop ends about 50 ms into a second, so the key comes near 350 ms, far from the next
    // tick of the clock. Only the key itself can wake the menu, and it has 1 ms to answer.
    program.machine.type_key_later(300 * ms, '1');
    program.run_for_ns(301 * ms);
    EXPECT_EQ(hint(program), "Menue?=LEERTASTE");
}

TEST(MenuTest, OnlyTheDigitKeysAct) {
    VirtualProgram program;
    program.type(" ");
    // 5 and 9 are digits without a menu item, and must do as little as the letters, space, Return
    // and Esc.
    program.type("abc59 \r\x1B");
    // Keys without a character arrive as character 0 with a scan code. They are only queued here,
    // so the run that follows is needed before the hint says anything.
    program.machine.type_key(0, scan::f1);
    program.machine.type_key(0, scan::left);
    program.run_for_ns(100 * ms);
    EXPECT_EQ(hint(program), "Bitte ausw\x84hlen!");
    program.type("1");
    EXPECT_EQ(hint(program), "Menue?=LEERTASTE");
    // The overview starts again from New York.
    EXPECT_NE(program.machine.row_text(7), "");
    EXPECT_EQ(program.machine.row_text(8), "");
}

TEST(MenuTest, TypeAheadIsTakenByTheFirstPolls) {
    VirtualProgram program;
    // Both keys are queued before the program has run at all. One pass must then open the menu and
    // go on to item 2.
    program.machine.type_text(" 2");
    program.run_passes(1);
    EXPECT_EQ(hint(program), "******=*********");
    EXPECT_EQ(program.machine.row_text(8), " Stundenring mit neuem Datum");
}

TEST(MenuTest, ItemFourPrintsTheOverviewAndTheMenuGoesOn) {
    VirtualProgram program(at(7, 5, 0));
    program.type(" 4");
    // An assertion that stops the test, since the next line takes the first page and would read
    // past an empty list.
    ASSERT_EQ(program.machine.printed_pages().size(), 1u);
    const std::string& page = program.machine.printed_pages()[0];
    EXPECT_NE(page.find(" STUNDENRING"), std::string::npos);
    // The last digit of the seconds is left out because virtual time moves on while the keys are
    // typed. Any second from 07:05:00 to 07:05:09 matches.
    EXPECT_NE(page.find("24.12.1995   07:05:0"), std::string::npos);
    EXPECT_NE(page.find("\nNew York............  1.05                  "
                        "Nairobi.............  9.05\n"),
              std::string::npos);
    // Denver is eight hours behind, so 7.05 passes midnight backwards and prints as 23.05.
    // One-digit hours are padded to two places.
    EXPECT_NE(page.find("\nJohannesburg........  8.05                  "
                        "Denver.............. 23.05\n"),
              std::string::npos);
    EXPECT_EQ(hint(program), "Bitte ausw\x84hlen!");
    program.type("1");
    EXPECT_EQ(hint(program), "Menue?=LEERTASTE");
}

TEST(MenuTest, APrinterThatIsNotReadyIsReportedInABox) {
    VirtualProgram program;
    program.machine.fail_prints("lp: Error - No default destination.");
    program.type(" 4");
    bool shown = false;
    // Searches every row, so the test does not depend on where the box is placed.
    for (int row = 1; row <= 25; ++row) {
        shown = shown ||
                program.machine.row_text(row).find("Drucker nicht bereit") != std::string::npos;
    }
    EXPECT_TRUE(shown);
    // Closing the box must bring back the menu text and leave the menu taking keys, which the 2
    // then shows.
    program.type("\r");
    EXPECT_EQ(program.machine.row_text(16),
              " 4 = Stundenring \x9A"
              "bersicht drucken");
    program.type("2");
    EXPECT_EQ(hint(program), "******=*********");
}

TEST(MenuTest, ItemZeroSaysFarewellAndEndsInTextMode) {
    VirtualProgram program;
    program.type(" 0");
    bool farewell = false;
    for (int row = 1; row <= 25; ++row) {
        farewell = farewell || program.machine.row_text(row).find("STUNDENRING Version 1,01") !=
                                   std::string::npos;
    }
    EXPECT_TRUE(farewell);
    // The farewell box holds the program open. Only the Return gives it an exit status.
    EXPECT_FALSE(program.exit_status().has_value());
    program.type("\r");
    EXPECT_EQ(program.exit_status(), 0);
    EXPECT_EQ(program.machine.screen().mode, VideoMode::text_80x25);
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(program.machine.row_text(row), "");
}

TEST(OwnTimeTest, RunShowsTheEnteredTimeFor129PassesThenTheLiveTime) {
    VirtualProgram program(at(14, 22, 9));
    program.type(" 2");
    EXPECT_EQ(program.machine.row_text(19), " Bitte neue Zeit eingeben STUNDE =");
    EXPECT_EQ(program.machine.foreground(2, 19, 34), 5);
    program.type_line("05");
    program.type_line("07");
    // Only hour and minute are compared, as the seconds depend on how long the typing took. The
    // entered time has no seconds of its own and borrows those of the saved clock.
    EXPECT_EQ(program.state().saved_clock.substr(0, 5), "14:22");
    EXPECT_EQ(program.state().entered_time, "05:07:" + program.state().saved_clock.substr(6));
    EXPECT_EQ(hint(program), "BITTE WARTEN !!!");
    EXPECT_EQ(program.machine.row_text(4), " Angenommene Ortszeit (MEZ): 05:07");
    program.machine.type_key(' ');  // waits until the run is over
    // A pass takes three ticks and serves one city, so 22 passes reach index 21, Denver. From
    // 5.07, New York's six hours back wrap to 23.07 and Denver's eight to 21.07.
    program.run_for_ns(tick_start_ns(3 * 22));
    EXPECT_EQ(city_row(program, 0), "New York............ 23.07");
    EXPECT_EQ(city_row(program, 5), "Berlin..............  5.07");
    EXPECT_EQ(city_row(program, 21), "Denver.............. 21.07");
    EXPECT_NE(program.machine.text(70, 1, 8), "14:22:09");  // the header clock is live
    const std::int64_t tick = tick_start_ns(1);
    // Steps one tick at a time to stop right at pass 129, before the run gives way to the menu.
    // About 320 ticks remain, so the bound of 500 leaves room and still ends the loop if the count
    // stalls.
    for (int i = 0; i < 500 && program.state().pass_count < 129; ++i)
        program.run_for_ns(tick);
    EXPECT_EQ(program.state().pass_count, 129);
    EXPECT_EQ(hint(program), "BITTE WARTEN !!!");
    EXPECT_EQ(program.machine.row_text(4), " Angenommene Ortszeit (MEZ): 05:07");
    // 129 passes of three ticks: about 21.3 s of the clock.
    EXPECT_EQ(program.machine.text(70, 1, 5), "14:22");
    EXPECT_NEAR(program.elapsed_ns() / 1e9, 21.3, 0.6);
    // One more pass length lets the last wait finish. The queued space is then read by the
    // overview and opens the menu.
    program.run_for_ns(3 * tick + 10 * ms);
    EXPECT_EQ(hint(program), "Bitte ausw\x84hlen!");  // the space typed during the run
    // The entered time is only assumed for display and must never reach the system clock.
    EXPECT_TRUE(program.machine.clock_sets().empty());
}

TEST(OwnTimeTest, ShortAndEmptyInputsAreTakenAsTyped) {
    struct Case {
        const char *hour, *minute, *banner, *berlin;
    };
    // The entries are joined with colons and cut by position, not parsed. "5" and "30" make
    // "5:30:09", whose positions 4 and 5 are "0:", hence 5.0:. Two empty lines make "::09", which
    // has only the 9 at position 4. An hour of 50 is shown as it is.
    const Case cases[] = {
        {"5", "30", "5:30:", "Berlin..............  5.0:"},
        {"", "", "::09", "Berlin..............  0.9 "},  // minutes from positions 4 and 5
        {"50", "00", "50:00", "Berlin.............. 50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        VirtualProgram program(at(14, 22, 9));
        program.type(" 2");
        program.type_line(c.hour);
        program.type_line(c.minute);
        // The banner is padded to five cells because "::09" fills only four and the screen read
        // always returns five.
        EXPECT_EQ(program.machine.text(30, 4, 5),
                  std::string(c.banner) + std::string(5 - std::strlen(c.banner), ' '));
        // Berlin has index 5 and is drawn in the sixth pass, so seven passes are enough.
        program.run_for_ns(tick_start_ns(3 * 7));
        EXPECT_EQ(city_row(program, 5), c.berlin);
    }
}

TEST(DateTimeTest, SetsDateThenTimeFromTheTypedLines) {
    struct Case {
        const char *date, *time;
        LocalDateTime expected;
    };
    // The two lines stand alone: month 13 leaves the old date, yet 18:30 is still set. An empty
    // line keeps its value, and the year 95 is taken as 1995.
    const Case cases[] = {
        {"24.12.1995", "18:30:00", at(18, 30, 0, {24, 12, 1995})},
        {"13.13.1999", "18:30", at(18, 30, 0, {1, 3, 2027})},
        {"", "", at(9, 0, 0, {1, 3, 2027})},
        {"24.12.95", "", at(9, 0, 0, {24, 12, 1995})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.date << "\" \"" << c.time << '"');
        VirtualProgram program(at(9, 0, 0, {1, 3, 2027}));
        program.type(" 3");
        EXPECT_EQ(program.machine.row_text(14),
                  " Altes Systemdatum:  01.03.2027        NEUES DATUM >>>");
        EXPECT_EQ(program.machine.text(2, 15, 28), "Alte Systemuhrzeit: 09:00:00");
        EXPECT_EQ(program.machine.row_text(4), " \x8Endern von Systemdatum und -Uhrzeit des PC");
        program.type_line(c.date);
        program.type_line(c.time);
        LocalDateTime now = program.machine.local_time();
        // The clock runs on after it is set, so seconds and hundredths are cleared before the
        // comparison. The expected times all have zero there.
        now.time.second = 0;
        now.time.hundredths = 0;
        EXPECT_EQ(now, c.expected);
        EXPECT_EQ(hint(program), "Menue?=LEERTASTE");
        EXPECT_EQ(program.machine.text(57, 1, 10), date_text(c.expected.date));
    }
}

// Where a terminal puts its cursor for braille displays and screen readers: as print_at
// counts, from 1.
CellPlace attention(const VirtualProgram& program) {
    // The screen counts its places from 0, so column 61 and row 22 come back as 62 and 23, ready
    // to pass to text().
    const CellPlace place = program.machine.screen().attention;
    return {place.column + 1, place.row + 1};
}

TEST(AttentionTest, FollowsTheUserThroughTheHintsThePromptsAndTheBoxes) {
    VirtualProgram program(at(14, 7, 31));
    program.run_passes(3);
    EXPECT_EQ(attention(program), (CellPlace{62, 23})) << "the overview's Menue?=LEERTASTE";
    program.type(" ");
    EXPECT_EQ(attention(program), (CellPlace{62, 23})) << "the menu's Bitte auswählen!";
    program.type("3");
    EXPECT_EQ(attention(program), (CellPlace{56, 14})) << "where the date's first digit goes";
    // Four characters move the place from column 56 to 60, just behind the text typed so far.
    program.type("24.1");
    EXPECT_EQ(attention(program), (CellPlace{60, 14}));
    program.machine.type_key(0, scan::home);
    program.run_for_ns(ms);
    EXPECT_EQ(attention(program), (CellPlace{56, 14})) << "Home moves the edit position";
    program.type_line("");
    EXPECT_EQ(attention(program), (CellPlace{56, 15})) << "the time's prompt";
    program.type_line("");
    EXPECT_EQ(attention(program), (CellPlace{62, 23}));
    program.type(" 0");
    // The button's place is not fixed here. The cells at the attention place are read instead, and
    // must hold the button's label.
    const CellPlace button = attention(program);
    EXPECT_EQ(program.machine.text(button.column, button.row, 4), "ENDE") << "the box's button";
    program.type("\r");
    EXPECT_EQ(program.exit_status(), 0);
}

TEST(IntroTest, DrawsTheClockFaceHoldsItAndWipesItWith205Circles) {
    VirtualProgram program(at(12, 0, 0), ScreenId::intro);
    const Framebuffer& screen = program.machine.screen();
    EXPECT_EQ(screen.mode, VideoMode::vga_640x480);
    EXPECT_EQ(screen.at(500, 200), 6);                                  // outer ring
    EXPECT_EQ(screen.at(495, 200), 6);                                  // inner ring
    EXPECT_EQ(screen.at(300, 100), 6);                                  // long hand
    // The short hand may be drawn on either of two neighbouring rows, so both are accepted.
    EXPECT_TRUE(screen.at(340, 237) == 6 || screen.at(340, 238) == 6);  // short hand
    EXPECT_EQ(program.machine.text(28, 20, 21), "S T U N D E N R I N G");
    // The version on this picture is written with a capital letter O, while the farewell box has
    // 1,01 with a zero.
    EXPECT_EQ(program.machine.text(28, 22, 15), "     Vers. 1,O1");
    EXPECT_EQ(program.machine.foreground(28, 20, 21), 6);
    // Ends one nanosecond before the tenth tick, the last instant at which the wipe must not have
    // begun.
    program.run_for_ns(tick_start_ns(10) - 1);
    EXPECT_EQ(program.state().wipe_radius, 0);  // held for at least ten ticks
    program.run_for_ns(tick_start_ns(1));
    EXPECT_GT(program.state().wipe_radius, 0);
    EXPECT_LT(program.state().wipe_radius, 205);  // paced, so a person sees it grow
    // A further second is enough for all 205 circles, after which the overview must have taken
    // over in its own video mode.
    program.run_for_ns(1000 * ms);
    EXPECT_EQ(program.state().wipe_radius, 205);
    EXPECT_EQ(program.machine.screen().mode, VideoMode::ega_640x350);
    EXPECT_EQ(program.machine.text(2, 1, 11), "STUNDENRING");
}

// The lines of the alert box on screen, from the one that begins with `first`: the text
// cells from its column on, up to the box's drawn edge, as far down as they hold text.
std::vector<std::string> box_lines(const VirtualProgram& program, std::string_view first) {
    std::vector<std::string> lines;
    // Stays 0 until the first line is found. After that it fixes the left edge for every row
    // below.
    int column = 0;
    for (int row = 1; row <= 25; ++row) {
        const std::string text = program.machine.text(1, row, 80);
        if (column == 0) {
            const auto at = text.find(first);
            if (at == std::string::npos) continue;
            column = static_cast<int>(at) + 1;
        }
        std::string line = text.substr(static_cast<std::size_t>(column) - 1);
        // A cell without text reads as '\0', so the cut there drops the box's edge and whatever
        // lies beyond it.
        line = line.substr(0, line.find('\0'));
        // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0. The line
        // becomes empty and ends the box.
        line = line.substr(0, line.find_last_not_of(' ') + 1);
        if (line.empty()) break;
        lines.push_back(line);
    }
    return lines;
}

TEST(DateTimeTest, ASetTheSystemRefusesIsToldInABoxForEachWithItsReason) {
    struct Case {
        const char *date, *time;
        const char *date_refusal, *time_refusal;
        // The boxes in order, each its lines.
        std::vector<std::vector<std::string>> boxes;
        LocalDateTime expected;
    };
    const LocalDateTime start = at(9, 0, 0, {1, 3, 2027});
    // Equal reasons for date and time are told once, as "Uhr nicht gestellt:", while different
    // ones get a box each, the date's first. An empty refusal lets that set go through, so the
    // other half still changes. Input that gives no valid date or time asks for no set, and so
    // brings no box.
    const Case cases[] = {
        {"24.12.1995", "18:30", "keine Berechtigung", "keine Berechtigung",
         {{"Uhr nicht gestellt:", "keine Berechtigung"}}, start},
        {"24.12.1995", "18:30", "automatische Zeit (NTP) ist an", "",
         {{"Datum nicht gestellt:", "automatische Zeit (NTP) ist an"}},
         at(18, 30, 0, {1, 3, 2027})},
        {"24.12.1995", "18:30", "", "keine Antwort",
         {{"Uhrzeit nicht gestellt:", "keine Antwort"}}, at(9, 0, 0, {24, 12, 1995})},
        {"24.12.1995", "18:30", "keine Antwort", "Abbruch",
         {{"Datum nicht gestellt:", "keine Antwort"}, {"Uhrzeit nicht gestellt:", "Abbruch"}},
         start},
        // A text that gives no valid date is no refusal: only the time's is told.
        {"13.13.1999", "18:30", "keine Berechtigung", "keine Berechtigung",
         {{"Uhrzeit nicht gestellt:", "keine Berechtigung"}}, start},
        {"", "25:00", "keine Berechtigung", "keine Berechtigung", {}, start},
        {"24.12.1995", "18:30", "im Browser nicht m\x94glich", "im Browser nicht m\x94glich",
         {{"Uhr nicht gestellt:", "im Browser nicht m\x94glich"}}, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.date << "\" \"" << c.time << "\" "
                                          << c.date_refusal << " / " << c.time_refusal);
        VirtualProgram program(start);
        program.machine.refuse_clock_sets(c.date_refusal, c.time_refusal);
        program.type(" 3");
        program.type_line(c.date);
        program.type_line(c.time);
        program.run_for_ns(200 * ms);
        for (const std::vector<std::string>& box : c.boxes) {
            EXPECT_EQ(box_lines(program, box[0]), box);
            // The hint of the entry screen stays while a box is up. Each Return must bring the
            // next box, and after the last one the overview. One box too many would fail the check
            // behind this loop.
            EXPECT_EQ(hint(program), "******=*********");
            program.type("\r");
        }
        EXPECT_EQ(hint(program), "Menue?=LEERTASTE");
        LocalDateTime now = program.machine.local_time();
        now.time.second = 0;
        now.time.hundredths = 0;
        EXPECT_EQ(now, c.expected);
    }
}

TEST(LeavingTest, ClosingTheWindowEndsTheProgramFromAnyWait) {
    // One entry for each place the program can wait: the overview, the menu, the hour and the
    // minute prompt, the date prompt and the farewell box.
    const char* const keys_to_reach[] = {"", " ", " 2", " 2\r", " 3", " 0"};
    for (const char* keys : keys_to_reach) {
        SCOPED_TRACE(::testing::Message() << '"' << keys << '"');
        VirtualProgram program;
        program.type(keys);
        EXPECT_FALSE(program.exit_status().has_value());
        program.machine.request_end(0);
        // 10 ms is well under one tick of about 55 ms, so the request itself must wake the program
        // rather than the next pass.
        program.run_for_ns(10 * ms);
        EXPECT_EQ(program.exit_status(), 0);
    }
}

}  // namespace
}  // namespace stundenring

namespace stundenring {
namespace {

// Whatever is typed into whichever screen, the program keeps running and its screens stay
// whole: after the noise, Esc and Returns lead back through any prompt to a known screen.
TEST(BadInputTest, NoiseInEveryScreenLeavesTheProgramRunning) {
    const char* const keys_to_reach[] = {"", " ", " 2", " 2\r", " 3", " 3\r", " 4", " 0"};
    // The fixed seed makes the noise the same on every run, so a failure can be repeated. The
    // sequence runs on from screen to screen, and each gets different noise.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        // The unsigned product wraps at 32 bits, which this generator relies on. Its lowest bits
        // repeat after short cycles, so the result drops eight of them.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char* keys : keys_to_reach) {
        SCOPED_TRACE(::testing::Message() << '"' << keys << '"');
        testing::VirtualProgram program;
        program.machine.fail_prints("kein Drucker");
        program.machine.type_text(keys);
        program.run_for_ns(200'000'000);
        for (int i = 0; i < 300; ++i) {
            const std::uint32_t r = next();
            // About one event in ten is a bare scan code and one in ten a click; the rest are
            // characters from 32 to 255. Clicks start at -30 across and -20 down, so some fall
            // outside the picture.
            if (r % 10 == 0) {
                program.machine.type_key(0, static_cast<std::uint8_t>(r >> 8));
            } else if (r % 10 == 1 && std::string_view(keys) != " 0") {
                // A click on the farewell box's one button would rightly end the program.
                program.machine.click(static_cast<int>(r >> 8) % 700 - 30,
                                      static_cast<int>(r >> 16) % 400 - 20);
            } else {
                // Printable noise only: Return, Esc and the digits would leave the screen.
                const auto c = static_cast<std::uint8_t>(32 + (r >> 8) % 224);
                // Space is left out along with the digits, because it would open the menu from the
                // overview.
                if (c != ' ' && (c < '0' || c > '9')) program.machine.type_key(c);
            }
            // The noise arrives in bursts of twenty with only 5 ms between them, so the program
            // also meets a crowded key queue.
            if (i % 20 == 0) program.run_for_ns(5'000'000);
        }
        program.run_for_ns(500'000'000);
        EXPECT_FALSE(program.exit_status().has_value());
        // The noise may have moved the program on, so any of the four known hints will do. Other
        // text there would mean the screen was damaged.
        const std::string hint = program.machine.text(62, 23, 16);
        EXPECT_TRUE(hint == "Menue?=LEERTASTE" || hint == "Bitte ausw\x84hlen!" ||
                    hint == "******=*********" || hint == "BITTE WARTEN !!!")
            << hint;
        EXPECT_EQ(program.machine.text(2, 1, 11), "STUNDENRING");
    }
}

}  // namespace
}  // namespace stundenring
