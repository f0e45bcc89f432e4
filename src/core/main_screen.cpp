// The main screen's entries and its cycle: one poll, one pause, the header time, one city row.
#include "core/main_screen.h"

#include "console/text.h"
#include "core/city_row.h"
#include "core/city_table.h"
#include "screens/frame.h"

namespace stundenring {

namespace {

constexpr int ticks_per_pass = 2;  // the pause ends at the third tick, so a pass is 3 ticks
constexpr double own_time_passes = 130;

// One pass of the main cycle; the screen to leave for, or nothing to go on.
bool run_pass(AppState& state, Console& console, ScreenId& next) {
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
    const std::string time = state.display_mode > 0 ? state.entered_time : console.clock_time();
    state.hour_text = text_left(time, 2);
    state.minute_text = text_mid(time, 4, 2);
    state.current_hour = text_to_number(state.hour_text);
    console.pause_ticks(ticks_per_pass);
    select_city(state);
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
    draw_frame(console, state.display_mode > 0 ? hint_wait : hint_live);
    if (state.display_mode == 1) {
        show_own_time_banner(state, console);
        state.display_mode = 2;
    }
    state.city_index = 0;
    state.pass_count = 0;
    ScreenId next = ScreenId::main_screen_entry;
    while (run_pass(state, console, next)) {
    }
    return next;
}

}  // namespace stundenring
