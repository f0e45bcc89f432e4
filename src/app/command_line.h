// The program's few command-line arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace stundenring {

// A usage error, and a start that cannot be made as asked (a place's zone missing).
inline constexpr int exit_status_usage = 2;

struct CommandLineAnswer {
    bool run_program;    // no arguments, or only the options of a run: run as usual
    int exit_status;     // otherwise: exit at once with this status
    std::string output;  // for standard output
    std::string error;   // for standard error
    // --true-zones: each place's real local time
    bool true_zones = false;
};

// --help and --version answer on standard output and exit 0; the options of a run may come
// together; anything else is a usage error (exit status 2).
CommandLineAnswer read_command_line(std::span<const std::string_view> arguments);

}  // namespace stundenring
