// The screen loop.
#include "app/program.h"

#include "core/main_screen.h"
#include "screens/date_time.h"
#include "screens/intro.h"
#include "screens/menu.h"
#include "screens/own_time.h"

namespace stundenring {

// Each pass hands the current id to run_screen and takes the id it returns as the next screen, so
// control is back in this loop between any two screens. Starting with ScreenId::end runs nothing
// and returns 0.
int Program::run(ScreenId first) {
    try {
        ScreenId screen = first;
        while (screen != ScreenId::end) {
            screen = run_screen(screen);
            // The hook may be unset, and calling an empty std::function throws. It also sees the
            // final ScreenId::end, but not a screen left by ProgramEnd, which jumps past it.
            if (on_screen_exit) on_screen_exit(screen, state_);
        }
        return 0;
    } catch (const ProgramEnd& end) {
        return end.exit_status;  // the machine restores the display as it closes
    }
}

ScreenId Program::run_screen(ScreenId screen) {
    switch (screen) {
        case ScreenId::intro:
            return intro(state_, console_);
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
            return own_time_entry(state_, console_);
        case ScreenId::date_and_time:
            return date_and_time(state_, console_);
        case ScreenId::end:
            break;
    }
    // ScreenId::end and any value without a case land here, and both stop the loop in run.
    return ScreenId::end;
}

}  // namespace stundenring
