// Help, version and the usage error.
#include "app/command_line.h"

namespace stundenring {

namespace {

constexpr std::string_view help =
    "Aufruf: stundenring [--help | --version]\n"
    "Usage:  stundenring [--help | --version]\n"
    "\n"
    "Weltzeituhr: die Ortszeit von 22 Orten, sechsmal in der Sekunde erneuert.\n"
    "A world clock: the local time of 22 places, refreshed six times a second.\n"
    "\n"
    "Runs in a window when a graphical display answers, else in the terminal.\n"
    "Keys: Space opens the menu; 1 overview, 2 own time, 3 system date and time,\n"
    "4 print, 0 quit. Ctrl+C or Ctrl+Break switches off the pauses.\n"
    "Menu item 3 needs the right to set the clock (CAP_SYS_TIME); item 4 a CUPS printer.\n"
    "\n"
    "Exit status: 0 after the farewell box or a closed window, 2 for a usage error,\n"
    "61 when neither a graphical display nor a terminal can show the screen.\n";

}  // namespace

CommandLineAnswer read_command_line(std::span<const std::string_view> arguments) {
    if (arguments.empty()) return {true, 0, {}, {}};
    if (arguments.size() == 1 && arguments[0] == "--help") {
        return {false, 0, std::string(help), {}};
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return {false, 0, "stundenring " STUNDENRING_VERSION "\n", {}};
    }
    std::string error = "stundenring: ";
    if (arguments.size() > 1) {
        error += "too many arguments";
    } else {
        error += arguments[0].starts_with('-') ? "unknown option '" : "unexpected argument '";
        error += arguments[0];
        error += "'";
    }
    error += " (try 'stundenring --help')\n";
    return {false, 2, {}, error};
}

}  // namespace stundenring
