// What the program and the window machine's loadable module agree on: its file and its entry.
#pragma once

#include "console/machine.h"

namespace stundenring::window {

// Beside the program in a build tree; in the program's own library folder once installed.
inline constexpr const char* module_file = "stundenring-window.so";
// The entry: a new window machine on the SDL video drivers given (of the displays that
// answered; empty for SDL_VIDEODRIVER's), or std::runtime_error when the display refuses it.
inline constexpr const char* open_machine_entry = "stundenring_open_window_machine";
using OpenMachine = Machine* (*)(const char* video_drivers);

}  // namespace stundenring::window
