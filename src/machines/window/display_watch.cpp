// Xlib's handlers for a lost connection and a failed request, and the broken pipe of a write
// into a closed connection, replaced for as long as the window lives.
#include "machines/window/display_watch.h"

#include <X11/Xlib.h>
#include <signal.h>

#include <cassert>

#include "machines/window/end_signals.h"

namespace stundenring::window {

namespace {

XIOErrorHandler previous_handler = nullptr;
XErrorHandler previous_error_handler = nullptr;
struct sigaction previous_broken_pipe {};
bool broken_pipe_taken = false;
bool watching = false;

// Xlib would print its own text and exit with status 1 after this. Returning into it would be
// worse: SDL waits for events the server can no longer send (the unmap while the window
// closes, the answer to full screen) in loops that never end and spin. So the program ends
// here, inside Xlib, on its own thread: a plain write, lp ended, no exit handlers.
int on_connection_lost(Display*) {
    end_at_once(display_lost_status, display_lost_message);
}

// A failed request is no reason to end the program, and Xlib's default would print it and
// exit with status 1. One happens by itself: when the window closes, SDL's wake-up message to
// it, sent on a connection of its own, may reach the server after the window is gone.
int ignore_failed_request(Display*, XErrorEvent*) {
    return 0;
}

// Xlib writes to its socket without MSG_NOSIGNAL. When the server has closed the connection,
// SIGPIPE's default would end the program silently with status 141 before Xlib could report
// the lost connection; caught, the write fails with EPIPE and the report ends the program as
// it should. A handler rather than SIG_IGN, which lp would inherit through exec.
void on_broken_pipe(int) {}

}  // namespace

DisplayWatch::DisplayWatch() {
    assert(!watching && "one display watch at a time: Xlib's handler is process-wide");
    watching = true;
    previous_handler = XSetIOErrorHandler(on_connection_lost);
    // SDL sets its own while it runs and hands failures on to this one.
    previous_error_handler = XSetErrorHandler(ignore_failed_request);
    struct sigaction broken_pipe {};
    sigemptyset(&broken_pipe.sa_mask);
    broken_pipe.sa_flags = SA_RESTART;  // the other threads' calls go on as if nothing came
    broken_pipe.sa_handler = on_broken_pipe;
    broken_pipe_taken = sigaction(SIGPIPE, &broken_pipe, &previous_broken_pipe) == 0;
}

DisplayWatch::~DisplayWatch() {
    if (broken_pipe_taken) sigaction(SIGPIPE, &previous_broken_pipe, nullptr);
    broken_pipe_taken = false;
    XSetErrorHandler(previous_error_handler);
    XSetIOErrorHandler(previous_handler);
    watching = false;
}

}  // namespace stundenring::window
