// Which coming passes of the main cycle change nothing, so that the cycle may sleep through them.
#pragma once

#include <array>
#include <cstdint>

#include "core/city_table.h"

namespace stundenring {

// A pass of the main cycle pauses for pass_pause_ticks (Console::pause_ticks), which waits into
// the tick after them: from pass end to pass end a pass lasts one tick more.
inline constexpr int pass_pause_ticks = 2;
inline constexpr int pass_ticks = pass_pause_ticks + 1;

// What the cycle knows right after a pass has ended, at a pass end of its grid.
struct PassOutlook {
    std::int64_t tick = 0;            // the tick of that pass end
    std::int64_t next_second_ns = 0;  // when the second after the header's begins (console ns)
    std::int64_t doubt_ns = 0;        // how far that instant may be off, either way
    int next_city = 0;                // the row the next pass prints
    // Whether a pass that prints this row from a reading in the header's second leaves the
    // screen as it is, its header's time aside.
    std::array<bool, city_count> row_current{};
    int ending_pass = 0;  // which coming pass (from 1) ends the own-time run; 0 for none
    bool key_waiting = false;
    bool break_flag = false;
};

// How many coming passes the cycle may sleep through: to the end of the last of them, where the
// header is read afresh. All but that last change nothing, and each of them, the last included,
// takes a reading the header's second holds. 0 or 1 when sleeping saves no wake-up.
int passes_to_sleep(const PassOutlook& outlook);

}  // namespace stundenring
