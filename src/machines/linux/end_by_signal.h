// The end of the process by the signal that ended the program, once the program has cleaned up.
#pragma once

namespace stundenring::linux_system {

// Ends the process by this signal's default action, as it would have ended without the
// program's handler, so that its parent sees why: a shell reports 128 + signal_number and a
// script's loop stops at a SIGINT, a session manager sees the end it asked for. Only for a
// signal whose default action ends the process; should it not, the status is
// 128 + signal_number all the same. Safe in a signal handler.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace stundenring::linux_system
