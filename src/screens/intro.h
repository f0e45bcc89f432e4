// The opening clock face, held for a moment and wiped away by growing black circles.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

ScreenId intro(AppState& state, Console& console);

}  // namespace stundenring
