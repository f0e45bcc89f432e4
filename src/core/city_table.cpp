// Selecting the city of the current pass.
#include "core/city_table.h"

namespace stundenring {

void select_city(AppState& state) {
    for (const CityEntry& city : city_table) {
        if (city.index != state.city_index) continue;
        state.city_label = city.label;
        state.shifted_hour = state.current_hour + city.hour_offset;  // wrapped only when shown
        state.city_column = city.column;
        state.city_row = city.row;
        state.day_marker.clear();
        state.time_unknown = false;
        return;
    }
}

}  // namespace stundenring
