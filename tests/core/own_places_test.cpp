// The user's own places on the screens, on the virtual machine: their rows in the old places'
// cells, the rows after them empty, the own time and the printed page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/city_table.h"
#include "core/true_zones.h"
#include "machines/linux/system_zones.h"
#include "screens/print_overview.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

using testing::VirtualProgram;

// Berlin's winter offset from UTC in seconds; the summer test doubles it.
constexpr int mez = 3600;

// The label is filled with dots to exactly 20 bytes, and a longer one would be cut there. The ü is
// the single byte 0x81, so bytes and screen columns agree.
Place place(std::string_view zone, std::string_view label) {
    std::string shown(label);
    shown.resize(20, '.');
    return Place{shown, std::string(zone), 0};
}

// Five places: the same zone twice, half an hour off, either side of the date line.
const CityZones* five_places() {
    // Loaded on the first call and kept until the process ends, so the pointer stays good for
    // every program that gets it; callers must not delete it.
    static const CityZones loaded(
        linux_system::SystemZones::from_environment(),
        {place("America/Chicago", "Oma in Chicago"), place("Asia/Kolkata", "B\x81ro Delhi"),
         place("America/Chicago", "Opa"), place("Pacific/Kiritimati", "Kiritimati"),
         place("Pacific/Pago_Pago", "Pago Pago")});
    return &loaded;
}

// The offset ties the local time to UTC, from which the expected rows follow: 14:07 with 3600 is
// 13:07 UTC.
LocalDateTime at(CalendarDate date, int hour, int minute, int second, int utc_offset_seconds) {
    return LocalDateTime{date, TimeOfDay{hour, minute, second, 0}, utc_offset_seconds};
}

// Two columns more than label and time need, for the day mark: "+1" or two blanks.
std::string row(const VirtualProgram& program, int index) {
    const CityEntry& city = city_table[index];
    return program.machine.text(city.column, city.row, 28);
}

TEST(OwnPlacesTest, TheirRowsStandInTheOldCellsInTrueLocalTimesAndTheRestStayEmpty) {
    // 13:07 UTC on a machine in Berlin in winter.
    VirtualProgram program(at({23, 12, 2026}, 14, 7, 31, mez), ScreenId::start_up, five_places());
    // Two whole rounds, so that a row wrongly filled on a later turn would show as well.
    program.run_passes(2 * city_count);
    // From 13:07 UTC, Kolkata's five and a half hours ahead give 18.37, Kiritimati's 14 give 3.07
    // on the next day, and Pago Pago's 11 behind give 2.07 on the same day.
    const std::vector<std::string> rows = {
        "Oma in Chicago......  7.07  ", "B\x81ro Delhi.......... 18.37  ",
        "Opa.................  7.07  ", "Kiritimati..........  3.07+1",
        "Pago Pago...........  2.07  ",
    };
    for (int index = 0; index < city_count; ++index) {
        SCOPED_TRACE(index);
        const bool shown = index < static_cast<int>(rows.size());
        EXPECT_EQ(row(program, index), shown ? rows[index] : std::string(28, ' '));
        const CityEntry& city = city_table[index];
        if (shown) {
            // The colour goes by the screen row, 7 on odd rows and 8 on even ones, not by the
            // place.
            EXPECT_EQ(program.machine.foreground(city.column, city.row, 28), city.row % 2 ? 7 : 8);
        }
    }
    EXPECT_EQ(program.machine.text(57, 1, 10), "23.12.2026");
    EXPECT_EQ(program.machine.text(70, 1, 5), "14:07");
}

// In July 23:45 in Berlin is two hours ahead of UTC, and Chicago only five behind it, hence 16.45.
// The "+1" counts from Berlin's assumed day: Kolkata is already at 3.15 on the next.
TEST(OwnPlacesTest, AnOwnTimeIsBerlinsTimeAlsoWithoutBerlinAmongThePlaces) {
    VirtualProgram program(at({15, 7, 2026}, 14, 22, 9, 2 * mez), ScreenId::start_up,
                           five_places());
    program.type(" 2");
    program.type_line("23");
    program.type_line("45");
    EXPECT_EQ(program.machine.row_text(4), " Angenommene Ortszeit (MESZ): 23:45");
    // The length of one full round, counted from the end of the typing; run_passes would count
    // from the program's start.
    program.run_for_ns(tick_start_ns(3 * city_count));
    // 21:45 UTC
    EXPECT_EQ(row(program, 0), "Oma in Chicago...... 16.45  ");
    EXPECT_EQ(row(program, 1), "B\x81ro Delhi..........  3.15+1");
    EXPECT_EQ(row(program, 3), "Kiritimati.......... 11.45+1");
    EXPECT_EQ(row(program, 4), "Pago Pago........... 10.45  ");
    EXPECT_EQ(row(program, 5), std::string(28, ' '));
}

// Minute 60 cannot be converted, so Chicago and Kiritimati, 20 hours apart, show the same text and
// no day mark.
TEST(OwnPlacesTest, AnOwnTimeThatIsNoTimeOfDayShowsAsTypedOnEveryRow) {
    VirtualProgram program(at({23, 12, 2026}, 14, 22, 9, mez), ScreenId::start_up, five_places());
    program.type(" 2");
    program.type_line("5");
    program.type_line("60");
    program.run_for_ns(tick_start_ns(3 * city_count));
    EXPECT_EQ(row(program, 0), "Oma in Chicago......  5.0:  ");
    EXPECT_EQ(row(program, 3), "Kiritimati..........  5.0:  ");
    EXPECT_EQ(row(program, 5), std::string(28, ' '));
}

TEST(OwnPlacesTest, ThePrintedPageShowsThePlacesAndLeavesTheirEmptyRowsBlank) {
    VirtualProgram program(at({23, 12, 2026}, 14, 7, 31, mez), ScreenId::start_up, five_places());
    program.type(" 4");
    ASSERT_EQ(program.machine.printed_pages().size(), 1u);
    std::vector<std::string> lines;
    std::string page = program.machine.printed_pages()[0];
    // Cuts the page at its newlines; text after the last newline would not become a line.
    for (std::size_t end; (end = page.find('\n')) != std::string::npos; page.erase(0, end + 1))
        lines.push_back(page.substr(0, end));
    // The page is UTF-8, so the ü takes two bytes here instead of the screen's one. Rows without a
    // place must be empty, without even blanks.
    const std::vector<std::string> rows = {
        "",
        "Oma in Chicago......  7.07  ",
        "B\xC3\xBCro Delhi.......... 18.37  ",
        "Opa.................  7.07  ",
        "Kiritimati..........  3.07+1",
        "Pago Pago...........  2.07  ",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
    };
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0].substr(0, 66), " STUNDENRING" + std::string(44, ' ') + "23.12.2026");
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(lines[2 + i], rows[i]) << i;
    EXPECT_EQ(lines[1], lines[15]) << "the rules";
}

}  // namespace
}  // namespace stundenring
