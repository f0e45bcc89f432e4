// The arithmetic of the passes a cycle can sleep through.
#include "core/quiet_passes.h"

#include "console/console.h"

namespace stundenring {

int passes_to_sleep(const PassOutlook& outlook) {
    // A key is polled, and a break skips the pauses, at the start of the next pass.
    if (outlook.key_waiting || outlook.break_flag) return 0;
    for (int pass = 1;; ++pass) {
        // The pass that ends the run counts at its start, and the one before stands in its
        // pause as the run's last: the sleep ends before that one.
        if (outlook.ending_pass > 0 && pass + 1 >= outlook.ending_pass) return pass - 1;
        // Its header reading may lie in the next second: it ends the sleep and is read.
        const std::int64_t end_ns = tick_start_ns(outlook.tick + pass_ticks * pass);
        if (end_ns + outlook.doubt_ns >= outlook.next_second_ns) return pass;
        // A row that shows something else is printed anew: the sleep ends with that pass.
        if (!outlook.row_current[(outlook.next_city + pass - 1) % city_count]) return pass;
    }
}

}  // namespace stundenring
