// Entry point: picks a machine and runs the program on it.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "console/console.h"
#include "machines/select_machine.h"

int main() {
    using namespace stundenring;
    try {
        const auto machine = open_machine();
        if (!machine) throw RuntimeError{error_no_graphics_mode};
        Console console(*machine);
        Program program(console);
        return program.run();
    } catch (const RuntimeError& error) {
        std::fprintf(stderr, "stundenring: %s\n", runtime_error_message(error.number).c_str());
        return error.number;
    }
}
