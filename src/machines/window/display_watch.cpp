// Xlib's handlers for a lost connection and a failed request, replaced for as long as the
// window lives.
#include "machines/window/display_watch.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cassert>

#include "machines/linux/printer.h"

namespace stundenring::window {

namespace {

XIOErrorHandler previous_handler = nullptr;
XErrorHandler previous_error_handler = nullptr;
bool watching = false;

// Xlib would print its own text and exit with status 1 after this. Returning into it would be
// worse: SDL waits for events the server can no longer send (the unmap while the window
// closes, the answer to full screen) in loops that never end and spin. So the program ends
// here, inside Xlib, on its own thread: a plain write, lp ended, no exit handlers.
int on_connection_lost(Display*) {
    const ssize_t written =
        write(STDERR_FILENO, display_lost_message.data(), display_lost_message.size());
    static_cast<void>(written);
    linux_system::end_running_lp();
    _exit(display_lost_status);
}

// A failed request is no reason to end the program, and Xlib's default would print it and
// exit with status 1. One happens by itself: when the window closes, SDL's wake-up message to
// it, sent on a connection of its own, may reach the server after the window is gone.
int ignore_failed_request(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

DisplayWatch::DisplayWatch() {
    assert(!watching && "one display watch at a time: Xlib's handler is process-wide");
    watching = true;
    previous_handler = XSetIOErrorHandler(on_connection_lost);
    // SDL sets its own while it runs and hands failures on to this one.
    previous_error_handler = XSetErrorHandler(ignore_failed_request);
}

DisplayWatch::~DisplayWatch() {
    XSetErrorHandler(previous_error_handler);
    XSetIOErrorHandler(previous_handler);
    watching = false;
}

}  // namespace stundenring::window
