// The shown hour of a row: formatter, wrap table, pad, stripe colour and the printed row.
#include <gtest/gtest.h>

#include "core/city_row.h"
#include "core/city_table.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring {
namespace {

// Sets city, hour and minutes in an AppState, calls select_city and then print_city_row, and reads
// the printed row back from the virtual screen. A usual row takes 26 cells: the name filled with
// dots to 20, four for the hour and two for the minutes. The hour put in is Berlin's, and other
// cities show theirs shifted from it.
class CityRowTest : public ::testing::Test {
protected:
    void SetUp() override { console.set_screen_mode(0x10); }
    // Selects the city for the hour and prints its row with the minutes.
    std::string row(int index, double hour, const std::string& minutes) {
        // Leftovers of a longer row printed before would otherwise be read as part of this one.
        console.clear_screen();
        state.city_index = index;
        state.current_hour = hour;
        state.minute_text = minutes;
        select_city(state);
        print_city_row(state, console);
        std::string shown = machine.text(city_table[index].column, city_table[index].row, 30);
        // Cuts the trailing spaces. On a blank row the search gives npos, and npos + 1 is 0, so
        // everything is erased.
        return shown.erase(shown.find_last_not_of(' ') + 1);
    }
    VirtualMachine machine;
    Console console{machine};
    AppState state;
};

TEST_F(CityRowTest, HourFieldIsFourCharactersWithTheHourRightAligned) {
    struct Case {
        double shifted_hour;
        std::string field;
    };
    // Hours 24 to 45 lose a day: 33 shows 9 and 45 shows 21. From 46 on the table expects the
    // value unchanged.
    const Case cases[] = {
        {-1, " 23."},   {0, "  0."},  {9, "  9."},    {10, " 10."}, {23, " 23."},
        {24, "  0."},   {33, "  9."}, {34, " 10."},   {45, " 21."}, {46, " 46."},
        {118, " 118."}, {-2, " -1."}, {19.5, " 19."}, {0.9, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shifted_hour);
        // Berlin passes the hour through unchanged.
        EXPECT_EQ(row(5, c.shifted_hour, "05"), "Berlin.............." + c.field + "05");
    }
}

TEST_F(CityRowTest, WorkedRowsWithTheirStripeColours) {
    struct Case {
        int index;
        double hour;
        const char* minutes;
        const char* text;
        int colour;
    };
    // The late cases cross midnight: at 23 in Berlin, Istanbul shows 0; at 0 in Berlin, London
    // shows 23.
    const Case cases[] = {
        {0, 7, "05", "New York............  1.05", 7},
        {5, 7, "05", "Berlin..............  7.05", 8},
        {12, 7, "05", "Teheran............. 10.05", 8},
        {21, 7, "05", "Denver.............. 23.05", 7},
        {3, 23, "59", "Azoren.............. 21.59", 8},
        {7, 23, "59", "Istanbul............  0.59", 8},
        {15, 23, "59", "Tokio...............  7.59", 7},
        {4, 0, "00", "London.............. 23.00", 7},
        {5, 0, "00", "Berlin..............  0.00", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(row(c.index, c.hour, c.minutes), c.text);
        EXPECT_EQ(machine.foreground(city_table[c.index].column, city_table[c.index].row, 26),
                  c.colour);
    }
}

TEST_F(CityRowTest, RowEndsWithALineEndAndOverwritesOnlyItsCells) {
    // Stands right behind a 26-cell row that begins in column 1. The row() helper can't be used
    // here, as it clears the screen first.
    console.print_at(27, 12, {"keep"});
    state.city_index = 5;
    state.current_hour = 7;
    state.minute_text = "05";
    select_city(state);
    print_city_row(state, console);
    EXPECT_EQ(machine.text(27, 12, 4), "keep");
    EXPECT_EQ(console.print_position(), (PrintPosition{0, 13}));
    EXPECT_EQ(state.hour_label, "7.");
    // Pad and label together make the four-character field "  7.".
    EXPECT_EQ(state.hour_pad, "  ");
}

}  // namespace
}  // namespace stundenring
