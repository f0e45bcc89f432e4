// Xlib's handlers for a lost connection and a failed request, replaced for as long as the
// window lives.
#include "machines/window/display_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <cassert>

namespace stundenring::window {

namespace {

XIOErrorHandler previous_handler = nullptr;
XErrorHandler previous_error_handler = nullptr;
Display* watched_display = nullptr;
bool watching = false;
bool display_lost = false;

void report_loss() {
    if (display_lost) return;
    display_lost = true;
    // Inside Xlib, on the program's own thread: a plain write, no buffer to flush later.
    const ssize_t written =
        write(STDERR_FILENO, display_lost_message.data(), display_lost_message.size());
    static_cast<void>(written);
}

int on_connection_lost(Display* display) {
    report_loss();
    // Xlib would exit with status 1 after this for a connection without our exit handler
    // (SDL's before the window exists, or one it keeps for itself): end as the watch promises.
    if (display != watched_display) _exit(display_lost_status);
    return 0;
}

// Returning leaves the connection marked broken: every later call on it returns at once.
void stay_on_lost_connection(Display*, void*) {}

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
    display_lost = false;
    previous_handler = XSetIOErrorHandler(on_connection_lost);
    // SDL sets its own while it runs and hands failures on to this one.
    previous_error_handler = XSetErrorHandler(ignore_failed_request);
}

DisplayWatch::~DisplayWatch() {
    XSetErrorHandler(previous_error_handler);
    XSetIOErrorHandler(previous_handler);
    watched_display = nullptr;
    watching = false;
}

void DisplayWatch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    watched_display = info.info.x11.display;
    XSetIOErrorExitHandler(watched_display, stay_on_lost_connection, nullptr);
}

bool DisplayWatch::lost() const {
    return display_lost;
}

}  // namespace stundenring::window
