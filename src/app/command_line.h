// The program's few command-line arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machines/select_machine.h"

namespace stundenring {

// A usage error, and a start that cannot be made as asked (zone data that cannot be used).
inline constexpr int exit_status_usage = 2;
// The help or the version could not be written.
inline constexpr int exit_status_write_failed = 1;

// What a run is asked for; the options that ask for it combine in any order.
struct RunOptions {
    Presentation presentation = Presentation::automatic;    // --terminal, --window
    bool true_zones = false;                                // --true-zones: real local times
    bool plain = false;  // --plain: in the terminal, for screen readers and braille displays
    std::optional<std::string> places_file = std::nullopt;  // --places FILE: the user's places
    bool no_places = false;  // --no-places: the old places even when the user has a file
    bool operator==(const RunOptions&) const = default;
};

struct CommandLineAnswer {
    bool run_program;    // run with these options
    int exit_status;     // otherwise: exit at once with this status
    std::string output;  // for standard output
    std::string error;   // for standard error
    RunOptions options;
};

// --help (-h), --version (-V) and --write-places answer on standard output and exit 0,
// whatever else is there (in that order: the help wins); the run's options combine, and "--"
// ends them; anything else is a usage error (exit status 2, one line in German and English).
CommandLineAnswer read_command_line(std::span<const std::string_view> arguments);

}  // namespace stundenring
