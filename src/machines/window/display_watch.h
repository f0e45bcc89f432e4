// Noticing that the X server went away, instead of letting Xlib end the program its own way.
#pragma once

#include <string_view>

namespace stundenring::window {

// The program's end when the display went away: as a hung-up terminal ends it (128 + SIGHUP).
inline constexpr int display_lost_status = 129;
inline constexpr std::string_view display_lost_message =
    "stundenring: Verbindung zur grafischen Anzeige verloren / "
    "lost the connection to the graphical display\n";

// While it lives, a lost X connection ends the program at once with display_lost_message and
// display_lost_status, instead of Xlib's text and status 1; a running lp is ended with it. A
// failed request (an X error) is ignored rather than ending the program with status 1, and
// SIGPIPE never ends it: a write into a closed connection (the display's, standard error's)
// fails with EPIPE instead. One at a time: Xlib's handlers and signal actions are
// process-wide.
class DisplayWatch {
public:
    DisplayWatch();
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;
};

}  // namespace stundenring::window
