// What the program and the window machine's loadable module agree on: its file and its entry.
#pragma once

#include "console/machine.h"

namespace stundenring::window {

// Beside the program in a build tree; in the program's own library folder once installed.
inline constexpr const char* module_file = "stundenring-window.so";
// The entry: a new window machine, or std::runtime_error when no display answers.
inline constexpr const char* open_machine_entry = "stundenring_open_window_machine";
using OpenMachine = Machine* (*)();

}  // namespace stundenring::window
