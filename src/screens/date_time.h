// Menu item 3: setting the system date and time from two typed lines.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

ScreenId date_and_time(AppState& state, Console& console);

}  // namespace stundenring
