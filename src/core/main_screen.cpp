// The main screen's entries and its cycle: one poll, one pause, the header time, one city row.
#include "core/main_screen.h"

#include <optional>

#include "console/clock_text.h"
#include "console/text.h"
#include "core/city_row.h"
#include "core/city_table.h"
#include "core/true_zones.h"
#include "screens/frame.h"

namespace stundenring {

namespace {

constexpr int ticks_per_pass = 2;  // the pause ends at the third tick, so a pass is 3 ticks
constexpr double own_time_passes = 130;

// The time text of a pass. With true local times the clock is read in every display mode, so
// that the instant the rows show, or the own time on its date, and the date they count from
// come from that one reading.
std::string pass_time(const AppState& state, Console& console, std::optional<std::int64_t>& utc,
                      std::optional<CalendarDate>& today) {
    if (state.true_zones == nullptr) {
        return state.display_mode > 0 ? state.entered_time : console.clock_time();
    }
    const LocalDateTime reading = console.clock_reading();
    today = reading.date;
    if (state.display_mode > 0) {
        utc =
            own_time_utc_seconds(*state.true_zones, state.typed_hour, state.typed_minute, reading);
        return state.entered_time;
    }
    utc = utc_seconds(reading);
    return time_text(reading.time);
}

// One pass of the main cycle; the screen to leave for, or nothing to go on. With true local
// times the header's date follows the clock, so that no row is marked against a day gone by.
bool run_pass(AppState& state, Console& console, CalendarDate& header_date, ScreenId& next) {
    if (state.display_mode == 2) {
        state.pass_count += 1;
        if (state.pass_count == own_time_passes) {
            next = ScreenId::clock_restore;
            return false;
        }
    }
    if (state.display_mode != 1 && state.display_mode != 2) {
        state.last_key = console.poll_key();
        if (state.last_key == " ") {
            next = ScreenId::main_menu;
            return false;
        }
    }
    std::optional<std::int64_t> utc;
    std::optional<CalendarDate> today;
    const std::string time = pass_time(state, console, utc, today);
    const bool new_day = today && *today != header_date;
    if (new_day) header_date = *today;
    state.hour_text = text_left(time, 2);
    state.minute_text = text_mid(time, 4, 2);
    state.current_hour = text_to_number(state.hour_text);
    console.pause_ticks(ticks_per_pass);
    if (utc) {
        select_city_at(state, *state.true_zones, ShownMoment{*utc, header_date});
    } else {
        select_city(state);  // also for an own time that is no time of day
    }
    if (new_day) refresh_header_date(console, header_date);
    refresh_header_time(console);
    print_city_row(state, console);
    state.city_index += 1;
    if (state.city_index == city_count) state.city_index = 0;
    return true;
}

}  // namespace

ScreenId start_up(Console& console) {
    console.set_screen_mode(0x10);
    return ScreenId::main_screen_entry;
}

ScreenId main_screen_entry(AppState& state) {
    state.display_mode = 0;
    state.pass_count = 0;
    return ScreenId::main_screen_redraw;
}

ScreenId main_screen_redraw(AppState& state, Console& console) {
    CalendarDate header_date = draw_frame(console, state.display_mode > 0 ? hint_wait : hint_live);
    if (state.display_mode == 1) {
        show_own_time_banner(state, console);
        state.display_mode = 2;
    }
    state.city_index = 0;
    state.pass_count = 0;
    ScreenId next = ScreenId::main_screen_entry;
    while (run_pass(state, console, header_date, next)) {
    }
    return next;
}

}  // namespace stundenring
