// Help, version and the usage error.
#include "app/command_line.h"

namespace stundenring {

namespace {

constexpr std::string_view help =
    "Aufruf: stundenring [--true-zones] [--help | --version]\n"
    "Usage:  stundenring [--true-zones] [--help | --version]\n"
    "\n"
    "Weltzeituhr: die Ortszeit von 22 Orten, sechsmal in der Sekunde erneuert.\n"
    "A world clock: the local time of 22 places, refreshed six times a second.\n"
    "\n"
    "  --true-zones  echte Ortszeiten: jeder Ort in seiner Zeitzone, mit Sommerzeit,\n"
    "                \"+1\"/\"-1\" bei einem anderen Tag. True local times from the\n"
    "                system's time-zone data, \"+1\"/\"-1\" for another day. Without\n"
    "                it each place is a fixed number of hours from the clock (MEZ).\n"
    "\n"
    "Runs in a window when a graphical display answers, else in the terminal.\n"
    "Keys: Space opens the menu; 1 overview, 2 own time, 3 system date and time,\n"
    "4 print, 0 quit. Ctrl+C or Ctrl+Break switches off the pauses.\n"
    "Menu item 3 needs the right to set the clock (CAP_SYS_TIME); item 4 a CUPS printer.\n"
    "\n"
    "Exit status: 0 after the farewell box or a closed window, 2 for a usage error\n"
    "or a time zone missing from the system, 61 when neither a graphical display nor\n"
    "a terminal can show the screen.\n";

}  // namespace

CommandLineAnswer read_command_line(std::span<const std::string_view> arguments) {
    if (arguments.size() == 1 && arguments[0] == "--help") {
        return {false, 0, std::string(help), {}};
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        return {false, 0, "stundenring " STUNDENRING_VERSION "\n", {}};
    }
    CommandLineAnswer run{true, 0, {}, {}};
    for (const std::string_view argument : arguments) {
        if (argument == "--true-zones") {
            run.true_zones = true;
            continue;
        }
        std::string error = "stundenring: ";
        if (argument == "--help" || argument == "--version") {
            error += "too many arguments";
        } else {
            error += argument.starts_with('-') ? "unknown option '" : "unexpected argument '";
            error += argument;
            error += "'";
        }
        error += " (try 'stundenring --help')\n";
        return {false, exit_status_usage, {}, error};
    }
    return run;
}

}  // namespace stundenring
