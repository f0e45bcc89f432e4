// Help, version, the run's options and the usage error.
#include "app/command_line.h"

#include <optional>

namespace stundenring {

namespace {

// At most 23 lines, so that none scrolls away in an 80x24 terminal.
constexpr std::string_view help =
    "Aufruf: stundenring [--terminal | --plain | --window] [--true-zones]\n"
    "Usage:  stundenring [--terminal | --plain | --window] [--true-zones]\n"
    "        stundenring -h | --help | -V | --version\n"
    "\n"
    "Weltzeituhr: die Ortszeit von 22 Orten, sechsmal in der Sekunde erneuert.\n"
    "A world clock: the local time of 22 places, refreshed six times a second.\n"
    "\n"
    "  --true-zones   echte Ortszeiten: jeder Ort in seiner Zeitzone, mit Sommerzeit.\n"
    "                 True local times from the system's time-zone data, \"+1\"/\"-1\"\n"
    "                 for another day. Without it each place is a fixed number of\n"
    "                 hours from the clock, taken as MEZ.\n"
    "  --terminal     in the terminal, even when a graphical display answers\n"
    "  --plain        in the terminal, for screen readers: no drawings, cursor shown\n"
    "  --window       in a window, or runtime error 61 saying why there is none\n"
    "  -h, --help     this help;  -V, --version  the version\n"
    "Without either: a window when a graphical display answers, else the terminal.\n"
    "\n"
    "Keys: Space opens the menu; 1 overview, 2 own time, 3 system date and time\n"
    "(needs CAP_SYS_TIME), 4 print (needs a CUPS printer), 0 and Return quit.\n"
    "Ctrl+C or Ctrl+Break switches off the pauses.\n"
    "Exit status: 0 after the farewell box, 2 usage error or bad zone data, 61 no\n"
    "screen can be shown, 129 the terminal hung up or the display went away.\n";

constexpr std::string_view version = "stundenring " STUNDENRING_VERSION "\n";

// In both languages, as the runtime errors are: the German words, then the English.
struct UsageError {
    std::string german;
    std::string english;
};

CommandLineAnswer usage_error(const UsageError& what) {
    return {false,
            exit_status_usage,
            {},
            "stundenring: " + what.german + " / " + what.english + " (stundenring --help)\n",
            {}};
}

// By GNU habit, a question about the program wins over everything else on its command line,
// the help over the version: `--help --version` and `--window --bogus -h` answer the help.
std::optional<std::string_view> answer_asked(std::span<const std::string_view> arguments) {
    std::optional<std::string_view> answer;
    for (const std::string_view argument : arguments) {
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return help;
        if (argument == "--version" || argument == "-V") answer = version;
    }
    return answer;
}

// The program takes no operands, not even after "--".
UsageError unexpected_argument(std::string_view argument) {
    return {"unerwartetes Argument '" + std::string(argument) + "'",
            "unexpected argument '" + std::string(argument) + "'"};
}

// Applies a run option to `options`: the usage error it makes, or nothing.
std::optional<UsageError> apply_run_option(std::string_view argument, RunOptions& options) {
    // --plain runs in the terminal, so it excludes --window as --terminal does.
    const auto present = [&](Presentation wanted) -> std::optional<UsageError> {
        if (options.presentation != Presentation::automatic && options.presentation != wanted) {
            const std::string terminal =
                options.plain || argument == "--plain" ? "--plain" : "--terminal";
            return UsageError{terminal + " und --window schließen einander aus",
                              terminal + " and --window exclude each other"};
        }
        options.presentation = wanted;
        return std::nullopt;
    };
    if (argument == "--terminal") return present(Presentation::terminal);
    if (argument == "--window") return present(Presentation::window);
    if (argument == "--plain") {
        options.plain = true;
        return present(Presentation::terminal);
    }
    if (argument == "--true-zones") {
        options.true_zones = true;
        return std::nullopt;
    }
    if (argument.starts_with('-'))
        return UsageError{"unbekannte Option '" + std::string(argument) + "'",
                          "unknown option '" + std::string(argument) + "'"};
    return unexpected_argument(argument);
}

}  // namespace

CommandLineAnswer read_command_line(std::span<const std::string_view> arguments) {
    if (const auto answer = answer_asked(arguments)) return {false, 0, std::string(*answer), {}, {}};
    RunOptions options;
    bool options_ended = false;  // after "--", as every command's options end there
    for (const std::string_view argument : arguments) {
        if (options_ended) return usage_error(unexpected_argument(argument));
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (const auto error = apply_run_option(argument, options)) return usage_error(*error);
    }
    return {true, 0, {}, {}, options};
}

}  // namespace stundenring
