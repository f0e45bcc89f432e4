// The choice of machine: the window when a graphical display may answer, else the terminal when
// standard input and output are one.
#include "machines/select_machine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "machines/terminal/terminal_machine.h"
#include "machines/window/window_module.h"

namespace stundenring {

namespace {

bool has_environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The window machine from its module; nothing when the module or SDL is not there. The module
// stays loaded: the machine's code lives in it.
std::unique_ptr<Machine> open_window() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return nullptr;
    for (const auto& folder :
         {program.parent_path(), program.parent_path() / STUNDENRING_WINDOW_MODULE_DIR}) {
        void* module = dlopen((folder / window::module_file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) continue;
        const auto open =
            reinterpret_cast<window::OpenMachine>(dlsym(module, window::open_machine_entry));
        if (open != nullptr) return std::unique_ptr<Machine>(open());
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Machine> open_machine() {
    if (has_environment("DISPLAY") || has_environment("WAYLAND_DISPLAY")) {
        try {
            if (auto window = open_window()) return window;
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
