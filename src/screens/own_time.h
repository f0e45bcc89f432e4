// The own-time run's two ends: the entry of an hour and minute, and the return to live time.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

// Takes an hour and a minute as typed and starts the run through the main-screen redraw.
ScreenId own_time_entry(AppState& state, Console& console);

// Ends an own-time run at its 130th pass. The run never changed the system clock, so the
// clock is left alone: correcting it by a fixed 21 seconds would set it wrong by however
// much the run's real length differed (up to 21 seconds after Ctrl+Break).
ScreenId clock_restore(AppState& state, Console& console);

}  // namespace stundenring
