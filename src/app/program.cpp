// The screen loop.
#include "app/program.h"

#include "core/main_screen.h"
#include "screens/menu.h"
#include "screens/own_time.h"

namespace stundenring {

int Program::run() {
    console_.clear_screen();
    ScreenId screen = ScreenId::start_up;
    while (screen != ScreenId::end)
        screen = run_screen(screen);
    return 0;
}

ScreenId Program::run_screen(ScreenId screen) {
    switch (screen) {
        case ScreenId::start_up:
            return start_up(console_);
        case ScreenId::main_screen_entry:
            return main_screen_entry(state_);
        case ScreenId::main_screen_redraw:
            return main_screen_redraw(state_, console_);
        case ScreenId::main_menu:
            return main_menu(state_, console_);
        case ScreenId::clock_restore:
            return clock_restore(state_, console_);
        case ScreenId::own_time_entry:
        case ScreenId::date_and_time:
            return ScreenId::main_screen_entry;  // these screens come with the line input
        case ScreenId::end:
            break;
    }
    return ScreenId::end;
}

}  // namespace stundenring
