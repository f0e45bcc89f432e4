// The main menu behind the space bar.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

ScreenId main_menu(AppState& state, Console& console);

}  // namespace stundenring
