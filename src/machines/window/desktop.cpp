// Which displays SDL may use, and what the X11 window manager supports, asked through the
// display connection SDL opened.
#include "machines/window/desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace stundenring::window {

namespace {

bool named(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

std::string video_drivers(const DisplayNames& names) {
    std::string drivers;
    if (named(names.x11)) drivers = "x11";
    const bool wayland_found =
        named(names.wayland) &&
        (names.wayland[0] == '/' || (names.runtime_dir != nullptr && names.runtime_dir[0] == '/'));
    if (wayland_found) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

bool full_screen_possible(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return true;
    Display* display = info.info.x11.display;
    // Only looked up, not made: an atom nobody made is a feature nobody offers.
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (supported == None || full_screen == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &remaining, &data);
    bool found = false;
    if (status == Success && data != nullptr && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == full_screen;
    }
    if (data != nullptr) XFree(data);
    return found;
}

DisplayConnection::DisplayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    file_descriptor_ = ConnectionNumber(info.info.x11.display);
}

bool DisplayConnection::has_queued_events() const {
    // Only what is queued already: asking for more would read the connection.
    return display_ != nullptr && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

}  // namespace stundenring::window
