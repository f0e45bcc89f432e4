// Entry point: picks a machine and runs the program on it.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "machines/select_machine.h"

int main() {
    using namespace stundenring;
    // Every report comes after the machine is gone, so it lands on a restored terminal.
    try {
        const auto machine = open_machine();
        if (!machine) {
            std::fprintf(stderr, "stundenring: %.*s\n", static_cast<int>(no_machine_message.size()),
                         no_machine_message.data());
            return error_no_graphics_mode;
        }
        Console console(*machine);
        Program program(console);
        return program.run();
    } catch (const ProgramEnd& end) {
        return end.exit_status;
    } catch (const RuntimeError& error) {
        std::fprintf(stderr, "stundenring: %s\n", runtime_error_message(error.number).c_str());
        return error.number;
    } catch (const MachineUnavailable& error) {
        std::fprintf(stderr, "stundenring: %s\n", error.what());
        return error_no_graphics_mode;
    }
}
