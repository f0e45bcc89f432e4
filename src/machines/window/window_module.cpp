// The window machine as a module, loaded only when a display is named.
// Linked into the program, SDL would load some 45 libraries (4 MB resident) in a terminal too.
#include "machines/window/window_module.h"
#include "machines/window/window_machine.h"

extern "C" __attribute__((visibility("default"))) stundenring::Machine*
stundenring_open_window_machine(const char* video_drivers) {
    return new stundenring::window::WindowMachine(video_drivers);
}
