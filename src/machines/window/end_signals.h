// The signals that end a window program: SIGTERM, SIGINT and SIGHUP, taken by the program
// itself instead of SDL.
#pragma once

namespace stundenring::window {

// How long the clean end may take after an ending signal before the process ends by itself:
// the clean end closes the window, which waits for the display's answer, and a display that
// has stopped (its server stopped with SIGSTOP) would hold it for ever.
inline constexpr long end_grace_us = 50'000;

// While it lives, SIGTERM, SIGINT and SIGHUP (unless ignored) mark the end as requested and
// wake the machine's sleep; if the process has not ended end_grace_us later, it ends with
// status 0 at once, lp ended with it. One at a time: the handlers are process-wide.
class EndSignals {
public:
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    bool requested() const;
};

}  // namespace stundenring::window
