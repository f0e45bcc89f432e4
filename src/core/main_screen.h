// The main screen: its two entry points and the main cycle of the live overview.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

// Switches to the 640x350 mode the overview and every later screen use.
ScreenId start_up(Console& console);
// Back to the live time: display mode and pass count 0, then the redraw.
ScreenId main_screen_entry(AppState& state);
// Draws the main screen and runs the main cycle until it leaves for the menu or the restore.
ScreenId main_screen_redraw(AppState& state, Console& console);

}  // namespace stundenring
