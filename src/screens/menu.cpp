// The menu screen, its loop that keeps the header clock ticking, and the farewell.
#include "screens/menu.h"

#include <array>

#include "screens/frame.h"
#include "screens/print_overview.h"

namespace stundenring {

namespace {

constexpr std::array<ScreenLine, 6> menu_lines = {{
    {6, "Auswahlmenue"},
    {10,
     "1 = Stundenring, \x9A"
     "bersicht"},
    {12, "2 = Stundenring, Zeit selbst eingeben"},
    {14, "3 = Systemzeit und -Datum \x84ndern"},
    {16,
     "4 = Stundenring \x9A"
     "bersicht drucken"},
    {19, "0 = Programm beenden"},
}};

constexpr int exclamation_icon = 1;

// The farewell box, then the text mode the program leaves behind.
ScreenId farewell(Console& console) {
    console.alert_box(exclamation_icon, "Stundenring-Team|STUNDENRING Version 1,01", 1, "ENDE");
    console.clear_screen();
    console.set_screen_mode(3);
    return ScreenId::end;
}

}  // namespace

ScreenId main_menu(AppState& state, Console& console) {
    draw_frame(console, hint_menu);
    print_screen_lines(console, menu_lines);
    while (true) {
        refresh_header_time(console);
        // No pause: the poll's idle time is what keeps this loop from spinning.
        state.last_key = console.poll_key();
        if (state.last_key == "4") print_overview(console, state.true_zones);
        if (state.last_key == "1") return ScreenId::main_screen_entry;
        if (state.last_key == "2") return ScreenId::own_time_entry;
        if (state.last_key == "3") return ScreenId::date_and_time;
        if (state.last_key == "0") return farewell(console);
    }
}

}  // namespace stundenring
