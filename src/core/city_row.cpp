// Hour labels with their wrap and pad, and the striped city rows.
#include "core/city_row.h"

#include <array>
#include <utility>

#include "core/number_format.h"

namespace stundenring {

namespace {

// shifted hour, label: the hours past midnight of the next day, and the day before at -1.
constexpr std::array<std::pair<int, std::string_view>, 23> wrap_table = {{
    {-1, "23."}, {24, " 0."}, {25, " 1."}, {26, " 2."}, {27, " 3."}, {28, " 4."},
    {29, " 5."}, {30, " 6."}, {31, " 7."}, {32, " 8."}, {33, " 9."}, {34, "10."},
    {35, "11."}, {36, "12."}, {37, "13."}, {38, "14."}, {39, "15."}, {40, "16."},
    {41, "17."}, {42, "18."}, {43, "19."}, {44, "20."}, {45, "21."},
}};

// The hour field and minutes of a place whose time is unknown: " --.--".
constexpr std::string_view unknown_hour_label = "--.";

constexpr int light_grey = 7;
constexpr int dark_grey = 8;

// Both blocks of the table use rows 7 to 17, so a left and a right city on one screen row share a
// colour: the odd rows are light, the even ones dark.
bool is_light_stripe(double row) {
    return row == 7 || row == 9 || row == 11 || row == 13 || row == 15 || row == 17;
}

}  // namespace

// Hours 0 to 23 are not in the table and give nullopt, so the caller keeps its formatted number.
// The table ends at 45, which is hour 23 plus the largest offset, 22.
std::optional<std::string_view> wrapped_hour_label(double shifted_hour) {
    for (const auto& [hour, label] : wrap_table) {
        if (shifted_hour == hour) return label;
    }
    return std::nullopt;
}

std::string city_row_text(AppState& state) {
    if (state.city_label.empty()) return {};  // a row after the last of the places
    if (state.time_unknown) {
        state.hour_label = unknown_hour_label;
    } else {
        state.hour_label = format_decimal(state.shifted_hour, 0);
        if (const auto wrapped = wrapped_hour_label(state.shifted_hour)) {
            state.hour_label = *wrapped;
        }
    }
    state.hour_label_length = static_cast<double>(state.hour_label.size());
    state.hour_pad = state.hour_label_length < 3 ? "  " : " ";
    return state.city_label + state.hour_pad + state.hour_label + state.minute_text +
           state.day_marker;
}

void print_city_row(AppState& state, Console& console) {
    const std::string text = city_row_text(state);
    if (text.empty()) return;
    console.set_color(is_light_stripe(state.city_row) ? light_grey : dark_grey);
    console.print_at(coordinate(state.city_column), coordinate(state.city_row), {text},
                     LineEnd::yes);
}

}  // namespace stundenring
