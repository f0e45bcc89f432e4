// The signals that end a window program: SIGTERM, SIGINT and SIGHUP, taken by the program
// itself instead of SDL.
#pragma once

#include <string_view>

namespace stundenring::window {

// How long the clean end may take after an ending signal before the process ends by itself:
// the clean end closes the window, which waits for the display's answer, and a display that
// has stopped (its server stopped with SIGSTOP) would hold it for ever.
inline constexpr long end_grace_us = 50'000;

// While it lives, SIGTERM, SIGINT and SIGHUP (unless ignored) ask for the end and wake the
// machine's sleep; the process then ends by that signal, as the terminal's does: when this is
// destroyed after the clean end, or at once, lp ended with it, should the clean end take
// longer than end_grace_us. One at a time: the handlers are process-wide.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // The signal that asked for the end; 0 while none has.
    int ending_signal() const;
};

// Ends the process at once with this status, lp ended with it, after writing the message to
// standard error. The grace's end and a lost display may come at the same moment on two
// threads: the first caller's status and message are the end, a later caller waits for it.
// Safe in a signal handler and in Xlib's handler for a lost connection.
[[noreturn]] void end_at_once(int status, std::string_view message = {});

}  // namespace stundenring::window
