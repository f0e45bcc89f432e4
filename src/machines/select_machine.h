// Picks the machine the program runs on.
#pragma once

#include <memory>

#include "console/machine.h"

namespace stundenring {

// The window when a graphical display answers, else the terminal when standard input and
// output are terminals; nothing when neither can show the screen.
std::unique_ptr<Machine> open_machine();

}  // namespace stundenring
