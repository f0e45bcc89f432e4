// The 22 places of the overview: their labels, hour offsets from MEZ and screen cells.
#pragma once

#include <array>
#include <string_view>

#include "core/app_state.h"

namespace stundenring {

struct CityEntry {
    int index;
    std::string_view label;  // 20 characters, filled with dots
    int hour_offset;         // from MEZ; d hours behind is 24 - d, except London and Dakar
    int column;
    int row;
};

inline constexpr int city_count = 22;

// Screen order, not offset order: indices 0-10 form the left block, 11-21 the right one.
// clang-format off
inline constexpr std::array<CityEntry, city_count> city_table = {{
    // index  label                 offset column row
    {0,  "New York............", 18,  1, 7},
    {1,  "Bermudas............", 19,  1, 8},
    {2,  "Rio de Janairo......", 20,  1, 9},
    {3,  "Azoren..............", 22,  1, 10},
    {4,  "London..............", -1,  1, 11},
    {5,  "Berlin..............",  0,  1, 12},
    {6,  "Dakar...............", -1,  1, 13},
    {7,  "Istanbul............",  1,  1, 14},
    {8,  "Helsinki............",  1,  1, 15},
    {9,  "Moskau..............",  2,  1, 16},
    {10, "Johannesburg........",  1,  1, 17},
    {11, "Nairobi.............",  2, 45, 7},
    {12, "Teheran.............",  3, 45, 8},
    {13, "Bankog..............",  6, 45, 9},
    {14, "Peking..............",  7, 45, 10},
    {15, "Tokio...............",  8, 45, 11},
    {16, "Sydney..............", 10, 45, 12},
    {17, "Samoa...............", 12, 45, 13},
    {18, "Honolulu............", 13, 45, 14},
    {19, "San Francisco.......", 15, 45, 15},
    {20, "Anchorage...........", 14, 45, 16},
    {21, "Denver..............", 16, 45, 17},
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

// Fills city_label, shifted_hour, city_column and city_row for city_index from current_hour.
// An index that names no city leaves them as they were.
void select_city(AppState& state);

}  // namespace stundenring
