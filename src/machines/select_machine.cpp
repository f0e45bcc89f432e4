// The choice of machine: the terminal when standard input and output are one.
#include "machines/select_machine.h"

#include <unistd.h>

#include "machines/terminal/terminal_machine.h"

namespace stundenring {

std::unique_ptr<Machine> open_machine() {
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
