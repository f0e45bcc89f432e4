// The choice of machine: the window when a graphical display may answer, else the terminal when
// standard input and output are one.
#include "machines/select_machine.h"

#include <unistd.h>

#include <cstdlib>

#include "machines/terminal/terminal_machine.h"
#include "machines/window/window_machine.h"

namespace stundenring {

namespace {

bool has_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

std::unique_ptr<Machine> open_machine() {
    if (has_environment("DISPLAY") || has_environment("WAYLAND_DISPLAY")) {
        try {
            return std::make_unique<window::WindowMachine>();
        } catch (const std::runtime_error&) {
            // The display did not answer (a stale DISPLAY over SSH): the terminal may still do.
        }
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        try {
            return std::make_unique<terminal::TerminalMachine>();
        } catch (const std::runtime_error& error) {
            throw MachineUnavailable(error.what());
        }
    }
    return nullptr;
}

}  // namespace stundenring
