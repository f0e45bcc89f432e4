// Help, version, the run's options and the usage error.
#include "app/command_line.h"

#include <algorithm>
#include <optional>

#include "core/places.h"

namespace stundenring {

namespace {

// At most 23 lines, so that none scrolls away in an 80x24 terminal.
constexpr std::string_view help =
    "Aufruf/Usage: stundenring [--terminal | --plain | --window] [--true-zones]\n"
    "              [--places DATEI/FILE | --no-places]\n"
    "              stundenring --write-places | -h | --help | -V | --version\n"
    "\n"
    "Weltzeituhr: die Ortszeit von 22 Orten, sechsmal in der Sekunde erneuert.\n"
    "A world clock: the local time of 22 places, refreshed six times a second.\n"
    "\n"
    "  --true-zones   echte Ortszeiten: jeder Ort in seiner Zeitzone, mit Sommerzeit.\n"
    "                 True local times from the zone data, \"+1\"/\"-1\" for another day;\n"
    "                 else each place is a fixed number of hours from the clock, MEZ.\n"
    "  --places FILE  your own places, one \"Zone  Label\" a line, in true local times;\n"
    "                 without it ~/.config/stundenring/places ($XDG_CONFIG_HOME) if\n"
    "                 there, unless --no-places. --write-places prints the old 22.\n"
    "  --terminal     in the terminal, even when a graphical display answers\n"
    "  --plain        in the terminal, for screen readers: no drawings, cursor shown\n"
    "  --window       in a window, or runtime error 61 saying why there is none\n"
    "  -h, --help     this help;  -V, --version  the version\n"
    "Without either: a window when a graphical display answers, else the terminal.\n"
    "\n"
    "Keys: Space opens the menu; 1 overview, 2 own time, 3 system date and time,\n"
    "4 print (a CUPS printer), 0 and Return quit; Ctrl+C: no pauses.\n"
    "Exit status: 0 after the farewell box, 2 usage error, bad zone data or bad\n"
    "places file, 61 no screen can be shown, 129 the terminal or display went away.\n";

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

// By GNU habit, a question about the program wins over everything else on its command line:
// the help, then the version, then the old places (`--help --version` and `--window --bogus
// -h` answer the help). The file after --places is no question, whatever its name.
std::optional<std::string> answer_asked(std::span<const std::string_view> arguments) {
    std::optional<std::string> answer;
    bool version_asked = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") break;
        if (argument == "--places") ++i;
        if (argument == "--help" || argument == "-h") return std::string(help);
        if (argument == "--version" || argument == "-V") version_asked = true;
        if (argument == "--write-places" && !answer) answer = places_file_text(old_places());
    }
    if (version_asked) return std::string(version);
    return answer;
}

// The program takes no operands, not even after "--".
UsageError unexpected_argument(std::string_view argument) {
    return {"unerwartetes Argument '" + std::string(argument) + "'",
            "unexpected argument '" + std::string(argument) + "'"};
}

// Applies a run option to `options`, taking the next argument from `rest` when it needs one:
// the usage error it makes, or nothing.
std::optional<UsageError> apply_run_option(std::string_view argument,
                                           std::span<const std::string_view>& rest,
                                           RunOptions& options) {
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
    if (argument == "--places" || argument.starts_with("--places=")) {
        std::string_view file = argument.substr(std::min(argument.size(), sizeof "--places"));
        if (argument == "--places") {
            if (rest.empty()) return UsageError{"--places ohne Datei", "--places without a file"};
            file = rest.front();
            rest = rest.subspan(1);
        }
        if (file.empty())
            return UsageError{"--places mit leerem Dateinamen", "--places with an empty file name"};
        options.places_file = std::string(file);
    } else if (argument == "--no-places") {
        options.no_places = true;
    } else if (argument.starts_with('-')) {
        return UsageError{"unbekannte Option '" + std::string(argument) + "'",
                          "unknown option '" + std::string(argument) + "'"};
    } else {
        return unexpected_argument(argument);
    }
    if (options.places_file && options.no_places)
        return UsageError{"--places und --no-places schließen einander aus",
                          "--places and --no-places exclude each other"};
    return std::nullopt;
}

}  // namespace

CommandLineAnswer read_command_line(std::span<const std::string_view> arguments) {
    if (const auto answer = answer_asked(arguments)) return {false, 0, *answer, {}, {}};
    RunOptions options;
    bool options_ended = false;  // after "--", as every command's options end there
    for (std::span<const std::string_view> rest = arguments; !rest.empty();) {
        const std::string_view argument = rest.front();
        rest = rest.subspan(1);
        if (options_ended) return usage_error(unexpected_argument(argument));
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (const auto error = apply_run_option(argument, rest, options))
            return usage_error(*error);
    }
    return {true, 0, {}, {}, options};
}

}  // namespace stundenring
