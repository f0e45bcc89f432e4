// The choice of machine: the window when a graphical display may answer, else the terminal when
// standard input and output are one; or the one the user asked for.
#include "machines/select_machine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "machines/linux/regular_file.h"
#include "machines/module_file.h"
#include "machines/terminal/terminal_machine.h"
#include "machines/window/window_module.h"

namespace stundenring {

namespace {

bool has_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

MachineUnavailable window_unusable(const std::string& why) {
    return MachineUnavailable("Laufzeitfehler 61: Fenster nicht nutzbar (" + why +
                              ") / runtime error 61: cannot use the window (" + why + ")");
}

// The window machine from its module, found beside the program or in its library folder once
// installed. The module stays loaded: the machine's code lives in it. Throws
// MachineUnavailable, saying why, when there is no display, no usable module or no answer.
std::unique_ptr<Machine> open_window() {
    if (!has_environment("DISPLAY") && !has_environment("WAYLAND_DISPLAY"))
        throw window_unusable("no display named in DISPLAY or WAYLAND_DISPLAY");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto program_start = linux_system::read_regular_file("/proc/self/exe", program_start_bytes);
    if (error || !program_start) throw window_unusable("/proc/self/exe unreadable");
    std::string why = std::string(window::module_file) + " not found";
    for (const auto& folder :
         {program.parent_path(), program.parent_path() / STUNDENRING_WINDOW_MODULE_DIR}) {
        const std::filesystem::path path = folder / window::module_file;
        const auto module_start = linux_system::read_regular_file(path, module_start_bytes);
        if (!module_start) continue;
        if (const auto fault =
                module_fault(module_start->bytes, module_start->size, program_start->bytes)) {
            why = path.string() + ": " + *fault;
            continue;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* reason = dlerror();
            why = reason != nullptr ? reason : path.string() + ": not loadable";
            continue;
        }
        const auto open =
            reinterpret_cast<window::OpenMachine>(dlsym(module, window::open_machine_entry));
        if (open == nullptr) {
            why = path.string() + ": no entry " + window::open_machine_entry;
            continue;
        }
        try {
            return std::unique_ptr<Machine>(open());
        } catch (const std::runtime_error& failure) {
            throw window_unusable(failure.what());
        }
    }
    throw window_unusable(why);
}

std::unique_ptr<Machine> open_terminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        throw MachineUnavailable(
            "Laufzeitfehler 61: Terminal nicht nutzbar (standard input and output are no "
            "terminal) / runtime error 61: cannot use the terminal (standard input and output "
            "are no terminal)");
    }
    try {
        return std::make_unique<terminal::TerminalMachine>();
    } catch (const std::runtime_error& error) {
        throw MachineUnavailable(error.what());
    }
}

}  // namespace

std::unique_ptr<Machine> open_machine(Presentation presentation) {
    switch (presentation) {
        case Presentation::terminal:
            return open_terminal();
        case Presentation::window:
            return open_window();
        case Presentation::automatic:
            break;
    }
    if (has_environment("DISPLAY") || has_environment("WAYLAND_DISPLAY")) {
        try {
            return open_window();
        } catch (const MachineUnavailable&) {
            // No module, or the display did not answer (a stale DISPLAY over SSH): the
            // terminal may still do.
        }
    }
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return open_terminal();
    return nullptr;
}

}  // namespace stundenring
