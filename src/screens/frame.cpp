// Drawing the frame, the own-time banner and the header time.
#include "screens/frame.h"

#include <optional>

#include "console/clock_text.h"
#include "console/text.h"
#include "core/true_zones.h"

namespace stundenring {

namespace {

// Paints what the screens have in common: a hint in row 23, rules in rows 2 and 22, and a header
// in row 1 with the date and, from column 70, the time. draw_frame clears the screen and repaints
// all of it, while the refresh functions reprint just the date or the time over a frame already
// drawn. Both routes end in print_header_date and print_header_time, which print in whatever
// colour is selected, so their callers choose cyan first.
constexpr int red = 4;
constexpr int cyan = 3;
constexpr std::string_view title = "STUNDENRING                                            ";
constexpr std::string_view rule =
    "----------------------------------------------------------------------------";
constexpr std::string_view banner_label = "Angenommene Ortszeit (MEZ): ";
// With true local times an own time in Berlin's summer is taken as summer time, and says so.
constexpr std::string_view banner_label_summer = "Angenommene Ortszeit (MESZ): ";

static_assert(hint_live.size() == 76 && hint_wait.size() == 76 && hint_menu.size() == 76 &&
                  hint_input.size() == 76,
              "every hint ends in column 77, under the end of the rule");
// The title starts in column 2 and is 55 characters long, blanks included, so the date behind it
// begins in column 57.
static_assert(title.size() == 55 && rule.size() == 76 && banner_label.size() == 28 &&
              banner_label_summer.size() == 29);

void print_header_time(Console& console, const TimeOfDay& time) {
    console.print_at(70, 1, {time_text(time)}, LineEnd::yes);
}

void print_header_date(Console& console, const CalendarDate& date) {
    console.print_at(2, 1, {title, date_text(date)}, LineEnd::yes);
}

// The order of the tests matters: without zones or without an own time the answer is false before
// either is dereferenced.
bool own_time_in_summer(const AppState& state) {
    return state.true_zones != nullptr && state.own_time_utc_seconds &&
           is_berlin_summer_time(*state.true_zones, *state.own_time_utc_seconds);
}

}  // namespace

CalendarDate draw_frame(Console& console, std::string_view hint) {
    console.clear_screen();
    console.set_color(red);
    console.print_at(2, 23, {hint}, LineEnd::yes);
    console.set_color(cyan);
    const CalendarDate date = console.clock_reading().date;
    print_header_date(console, date);
    console.print_at(2, 2, {rule}, LineEnd::yes);
    print_header_time(console, console.clock_reading().time);
    console.print_at(2, 22, {rule}, LineEnd::yes);
    // The screen waits for a key there ("Menue?=LEERTASTE", "Bitte auswählen!"), unless a
    // prompt takes the attention.
    console.set_attention(hint_text_column, 23);
    return date;
}

void show_own_time_banner(AppState& state, Console& console) {
    // An entered_time of 07:30:56 leaves 07:30 in the state, and that is what the banner prints.
    state.entered_hhmm = text_left(state.entered_time, 5);
    const std::string_view label = own_time_in_summer(state) ? banner_label_summer : banner_label;
    console.print_at(2, 4, {label, state.entered_hhmm}, LineEnd::yes);
}

void print_screen_lines(Console& console, std::span<const ScreenLine> lines) {
    for (const ScreenLine& line : lines)
        console.print_at(2, line.row, {line.text}, LineEnd::yes);
}

void refresh_header_date(Console& console, const CalendarDate& date) {
    console.set_color(cyan);
    print_header_date(console, date);
}

void refresh_header_time(Console& console) {
    refresh_header_time(console, console.clock_reading().time);
}

void refresh_header_time(Console& console, const TimeOfDay& time) {
    console.set_color(cyan);
    print_header_time(console, time);
}

}  // namespace stundenring
