// Picks the machine the program runs on.
#pragma once

#include <memory>
#include <stdexcept>
#include <string_view>

#include "console/machine.h"

namespace stundenring {

// Which machine shows the screen: chosen by what answers, or the one the user asked for.
enum class Presentation { automatic, terminal, window };

// automatic: the window when a graphical display answers, else the terminal when standard
// input and output are terminals; nothing when neither can show the screen. terminal, window:
// that machine only. Throws MachineUnavailable when the chosen machine cannot start.
// plain_terminal: a terminal shows drawings as blanks and its cursor (for screen readers).
std::unique_ptr<Machine> open_machine(Presentation presentation, bool plain_terminal = false);

// A machine that was chosen but could not start; what() is a one-line reason.
struct MachineUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the program says when open_machine() found nothing.
inline constexpr std::string_view no_machine_message =
    "Laufzeitfehler 61: weder grafische Anzeige noch Terminal gefunden / "
    "runtime error 61: found neither a graphical display nor a terminal";

}  // namespace stundenring
