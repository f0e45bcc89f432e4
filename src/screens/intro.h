// The opening clock face, held for a moment and wiped away by growing black circles.
#pragma once

#include "console/console.h"
#include "core/app_state.h"
#include "core/screen_id.h"

namespace stundenring {

ScreenId intro(AppState& state, Console& console);

// The intro's clock face without its texts, in the current colour, centred at (x, y): two
// rings and two hands, `scale` times the intro's size (1: the outer ring's radius is 200).
void draw_clock_face(Console& console, int x, int y, double scale);

}  // namespace stundenring
