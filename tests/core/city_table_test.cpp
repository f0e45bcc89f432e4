// Selecting a city and its shifted hour.
#include <gtest/gtest.h>

#include "core/city_table.h"

namespace stundenring {
namespace {

// The shifted hour is a raw sum that may leave 0 to 23: New York at 7 gives 25, which is 1
// o'clock, and London at 0 gives -1. Whoever shows it must bring it into range.
TEST(CityTableTest, SelectCityShiftsTheHourWithoutWrapping) {
    struct Case {
        double index, hour;
        std::string_view label;
        double shifted, column, row;
    };
    // Berlin's shift is 0, so 7.25 and 118 come back as they are: fractions are kept and hours
    // past 23 accepted.
    const Case cases[] = {
        {3, 23, "Azoren..............", 45, 1, 10},
        {3, 22, "Azoren..............", 44, 1, 10},
        {4, 0, "London..............", -1, 1, 11},
        {6, 0, "Dakar...............", -1, 1, 13},
        {0, 7, "New York............", 25, 1, 7},
        {5, 7.25, "Berlin..............", 7.25, 1, 12},
        {5, 118, "Berlin..............", 118, 1, 12},
        {19, 0, "San Francisco.......", 15, 45, 15},
        {20, 0, "Anchorage...........", 14, 45, 16},
        {21, 23, "Denver..............", 39, 45, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " hour " << c.hour);
        AppState state;
        state.city_index = c.index;
        state.current_hour = c.hour;
        select_city(state);
        EXPECT_EQ(state.city_label, c.label);
        EXPECT_EQ(state.shifted_hour, c.shifted);
        EXPECT_EQ(state.city_column, c.column);
        EXPECT_EQ(state.city_row, c.row);
    }
}

// Pinned letter for letter, since screen tests compare whole rows with these labels.
TEST(CityTableTest, LabelsKeepTheirSpellings) {
    EXPECT_EQ(city_table[2].label, "Rio de Janairo......");
    EXPECT_EQ(city_table[13].label, "Bankog..............");
}

}  // namespace
}  // namespace stundenring
