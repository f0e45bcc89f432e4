// The 22 rows of the overview and their old places: labels, hour offsets from MEZ, zones, cells.
#pragma once

#include <array>
#include <string_view>

#include "core/app_state.h"

namespace stundenring {

struct CityEntry {
    int index;
    std::string_view label;  // 20 characters, filled with dots
    int hour_offset;         // from MEZ; d hours behind is 24 - d, except London and Dakar
    std::string_view zone;   // the IANA zone of the place's true local time (--true-zones)
    int column;
    int row;
};

inline constexpr int city_count = 22;

// Screen order, not offset order: indices 0-10 form the left block, 11-21 the right one.
// clang-format off
inline constexpr std::array<CityEntry, city_count> city_table = {{
    // index label                offset zone                 column row
    {0,  "New York............", 18, "America/New_York",      1, 7},
    {1,  "Bermudas............", 19, "Atlantic/Bermuda",      1, 8},
    {2,  "Rio de Janairo......", 20, "America/Sao_Paulo",     1, 9},
    {3,  "Azoren..............", 22, "Atlantic/Azores",       1, 10},
    {4,  "London..............", -1, "Europe/London",         1, 11},
    {5,  "Berlin..............",  0, "Europe/Berlin",         1, 12},
    {6,  "Dakar...............", -1, "Africa/Dakar",          1, 13},
    {7,  "Istanbul............",  1, "Europe/Istanbul",       1, 14},
    {8,  "Helsinki............",  1, "Europe/Helsinki",       1, 15},
    {9,  "Moskau..............",  2, "Europe/Moscow",         1, 16},
    {10, "Johannesburg........",  1, "Africa/Johannesburg",   1, 17},
    {11, "Nairobi.............",  2, "Africa/Nairobi",       45, 7},
    {12, "Teheran.............",  3, "Asia/Tehran",          45, 8},
    {13, "Bankog..............",  6, "Asia/Bangkok",         45, 9},
    {14, "Peking..............",  7, "Asia/Shanghai",        45, 10},
    {15, "Tokio...............",  8, "Asia/Tokyo",           45, 11},
    {16, "Sydney..............", 10, "Australia/Sydney",     45, 12},
    {17, "Samoa...............", 12, "Pacific/Apia",         45, 13},
    {18, "Honolulu............", 13, "Pacific/Honolulu",     45, 14},
    {19, "San Francisco.......", 15, "America/Los_Angeles",  45, 15},
    {20, "Anchorage...........", 14, "America/Anchorage",    45, 16},
    {21, "Denver..............", 16, "America/Denver",       45, 17},
}};
// clang-format on

static_assert(
    [] {
        for (int i = 0; i < city_count; ++i) {
            const CityEntry& city = city_table[i];
            if (city.index != i || city.label.size() != 20 || city.row != 7 + i % 11 ||
                city.column != (i < 11 ? 1 : 45)) {
                return false;
            }
        }
        return true;
    }(),
    "the table is in screen order: two blocks of eleven rows from row 7");

// Fills city_label, shifted_hour, city_column and city_row for city_index from current_hour,
// and leaves no day marker and a known time. The place is the table's, or with zones theirs; a
// row after their last place gets an empty label and shows nothing. An index that names no row
// leaves them as they were.
void select_city(AppState& state, const CityZones* zones);
inline void select_city(AppState& state) {
    select_city(state, state.true_zones);
}

}  // namespace stundenring
