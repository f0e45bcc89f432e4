// The program's few command-line arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace stundenring {

struct CommandLineAnswer {
    bool run_program;    // no arguments: run as usual
    int exit_status;     // otherwise: exit at once with this status
    std::string output;  // for standard output
    std::string error;   // for standard error
};

// --help and --version answer on standard output and exit 0; anything else is a usage error
// (exit status 2).
CommandLineAnswer read_command_line(std::span<const std::string_view> arguments);

}  // namespace stundenring
