// The main menu behind the space bar, and the end of the program.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

// Draws the menu and acts on the digit keys; returns the screen an item leads to.
ScreenId main_menu(AppState& state, Console& console);

}  // namespace stundenring
