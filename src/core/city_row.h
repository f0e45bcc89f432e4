// The shown hour of a city and the printing of its row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "core/app_state.h"

namespace stundenring {

// The fixed label of a shifted hour that wraps past midnight (-1 and 24..45), if it is one.
std::optional<std::string_view> wrapped_hour_label(double shifted_hour);

// Forms hour_label and hour_pad from shifted_hour ("--." when time_unknown); the row's text:
// label, hour field, minute_text and day_marker. Empty for a row without a place (an empty
// label).
std::string city_row_text(AppState& state);

// Prints the row's text at (city_column, city_row) in the row's stripe colour; nothing for a
// row without a place.
void print_city_row(AppState& state, Console& console);

}  // namespace stundenring
