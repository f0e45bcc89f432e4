// Help, version, the run's options and the usage error.
#include "app/command_line.h"

#include <optional>

namespace stundenring {

namespace {

constexpr std::string_view help =
    "Aufruf: stundenring [--terminal | --window] [--true-zones]\n"
    "Usage:  stundenring [--terminal | --window] [--true-zones]\n"
    "        stundenring -h | --help | -V | --version\n"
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
    "  --terminal     in the terminal, even when a graphical display answers\n"
    "  --window       in a window, or runtime error 61 saying why there is none\n"
    "  -h, --help     this help\n"
    "  -V, --version  the version\n"
    "\n"
    "Keys: Space opens the menu; 1 overview, 2 own time, 3 system date and time,\n"
    "4 print, 0 quit. Ctrl+C or Ctrl+Break switches off the pauses.\n"
    "Menu item 3 needs the right to set the clock (CAP_SYS_TIME); item 4 needs a\n"
    "CUPS printer.\n"
    "\n"
    "Exit status: 0 after the farewell box or a closed window, 2 for a usage error\n"
    "or a time zone missing from the system, 61 when the screen cannot be shown (no\n"
    "display and no terminal, or the one asked for cannot open), 129 when the\n"
    "terminal hangs up or the display goes away.\n";

constexpr std::string_view version = "stundenring " STUNDENRING_VERSION "\n";

CommandLineAnswer usage_error(std::string_view what) {
    return {false,
            exit_status_usage,
            {},
            "stundenring: " + std::string(what) + " (try 'stundenring --help')\n",
            {}};
}

// The answer an argument asks for, when it is one of those that must stand alone.
std::optional<std::string_view> answer_of(std::string_view argument) {
    if (argument == "--help" || argument == "-h") return help;
    if (argument == "--version" || argument == "-V") return version;
    return std::nullopt;
}

// Applies a run option to `options`: the usage error it makes, or nothing.
std::optional<std::string> apply_run_option(std::string_view argument, RunOptions& options) {
    const auto present = [&](Presentation wanted) -> std::optional<std::string> {
        if (options.presentation != Presentation::automatic && options.presentation != wanted)
            return "--terminal and --window exclude each other";
        options.presentation = wanted;
        return std::nullopt;
    };
    if (argument == "--terminal") return present(Presentation::terminal);
    if (argument == "--window") return present(Presentation::window);
    if (argument == "--true-zones") {
        options.true_zones = true;
        return std::nullopt;
    }
    if (answer_of(argument)) return "too many arguments";
    return (argument.starts_with('-') ? "unknown option '" : "unexpected argument '") +
           std::string(argument) + "'";
}

}  // namespace

CommandLineAnswer read_command_line(std::span<const std::string_view> arguments) {
    if (arguments.size() == 1) {
        if (const auto answer = answer_of(arguments[0])) {
            return {false, 0, std::string(*answer), {}, {}};
        }
    }
    RunOptions options;
    for (const std::string_view argument : arguments) {
        if (const auto error = apply_run_option(argument, options)) return usage_error(*error);
    }
    return {true, 0, {}, {}, options};
}

}  // namespace stundenring
