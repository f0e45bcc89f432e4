// Selecting the city of the current pass.
#include "core/city_table.h"

#include "core/true_zones.h"

namespace stundenring {

void select_city(AppState& state, const CityZones* zones) {
    for (const CityEntry& city : city_table) {
        if (city.index != state.city_index) continue;
        if (zones == nullptr) {
            state.city_label = city.label;
            state.shifted_hour = state.current_hour + city.hour_offset;  // wrapped only when shown
        } else if (const Place* place = zones->place(city.index)) {
            state.city_label = place->label;
            state.shifted_hour = state.current_hour + place->hour_offset;
        } else {
            state.city_label.clear();  // a row after the last place
        }
        state.city_column = city.column;
        state.city_row = city.row;
        state.day_marker.clear();
        state.time_unknown = false;
        return;
    }
}

}  // namespace stundenring
