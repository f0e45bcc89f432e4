// The choice of machine: the window when a graphical display answers, else the terminal when
// standard input and output are one; or the one the user asked for.
#include "machines/select_machine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "machines/linux/display_probe.h"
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

// Why the window did not open. A display that is there but cannot be used is worth a line
// when the terminal takes over: the user expected a window. No display, or no window module
// at all, is the usual case for a terminal and goes unsaid.
struct WindowUnavailable {
    std::string why;      // English, for runtime error 61
    std::string german;   // with `english`, the line told when the terminal takes over
    std::string english;  // empty when not worth telling
};

WindowUnavailable unsaid(std::string why) {
    return {std::move(why), "", ""};
}

// The drivers SDL may use for a window; the others show nothing (dummy, offscreen) or take
// over the console (kmsdrm, evdev).
bool shows_a_window(std::string_view drivers) {
    while (!drivers.empty()) {
        const std::string_view driver = drivers.substr(0, drivers.find(','));
        if (driver != "x11" && driver != "wayland") return false;
        drivers.remove_prefix(std::min(drivers.size(), driver.size() + 1));
    }
    return true;
}

void tell(const std::string& line) {
    std::fprintf(stderr, "stundenring: %s\n", line.c_str());
}

// The soname of the library the loader did not find, from its message
// ("libSDL2-2.0.so.0: cannot open shared object file: ..."); empty for other failures.
std::string missing_library(std::string_view loader_message) {
    constexpr std::string_view not_found = ": cannot open shared object file";
    const std::size_t end = loader_message.find(not_found);
    if (end == std::string_view::npos) return {};
    const std::size_t start = loader_message.rfind(' ', end);
    const std::string_view name =
        loader_message.substr(start == std::string_view::npos ? 0 : start + 1,
                              end - (start == std::string_view::npos ? 0 : start + 1));
    return std::string(
        name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1));
}

// The Debian package that holds a library, for the libraries the window module needs.
std::string package_of(const std::string& soname) {
    if (soname.starts_with("libSDL2-2.0.so")) return "libsdl2-2.0-0";
    if (soname.starts_with("libX11.so")) return "libx11-6";
    return {};
}

// The displays the window may use; throws WindowUnavailable when none answers. In the
// automatic choice, an SDL_VIDEODRIVER that shows no window is set aside with a line.
std::string window_drivers(bool automatic) {
    const linux_system::DisplayNames names{std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                           std::getenv("XDG_RUNTIME_DIR"),
                                           std::getenv("XAUTHORITY"), std::getenv("HOME")};
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (has_environment("SDL_VIDEODRIVER") && !shows_a_window(asked)) {
        // Honoured when the window is asked for: SDL's own variable wins over its hint.
        if (!automatic) return "";
        tell(std::string("SDL_VIDEODRIVER=") + asked +
             " zeigt kein Fenster und bleibt unbeachtet / shows no window and is ignored");
        unsetenv("SDL_VIDEODRIVER");
    }
    if (!has_environment("DISPLAY") && !has_environment("WAYLAND_DISPLAY"))
        throw unsaid("no display named in DISPLAY or WAYLAND_DISPLAY");
    if (linux_system::video_drivers(names).empty())
        throw unsaid("WAYLAND_DISPLAY without a usable XDG_RUNTIME_DIR");
    const linux_system::AnsweringDisplays answering = linux_system::answering_displays(names);
    if (!answering.silent.empty()) {
        const std::string seconds =
            std::to_string(linux_system::display_answer_limit_ns / 1'000'000'000);
        throw WindowUnavailable{answering.silent + " does not answer within " + seconds + " s",
                                "die grafische Anzeige " + answering.silent + " antwortet nicht",
                                "the graphical display " + answering.silent + " does not answer"};
    }
    if (!answering.wanting.empty()) {
        const std::string lacking(answering.lacking);
        throw WindowUnavailable{answering.wanting + " offers no " + lacking + ", which SDL needs",
                                "die grafische Anzeige " + answering.wanting + " bietet kein " +
                                    lacking + ", das SDL braucht",
                                "the graphical display " + answering.wanting + " offers no " +
                                    lacking + ", which SDL needs"};
    }
    if (answering.video_drivers.empty()) throw unsaid("no display named answers");
    return answering.video_drivers;
}

// The window machine from its module, found beside the program or in its library folder once
// installed. The module stays loaded: the machine's code lives in it. Throws
// WindowUnavailable, saying why, when there is no display, no usable module or no answer.
std::unique_ptr<Machine> open_window(bool automatic) {
    const std::string drivers = window_drivers(automatic);
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto program_start =
        linux_system::read_regular_file("/proc/self/exe", program_start_bytes);
    if (error || !program_start) throw unsaid("/proc/self/exe unreadable");
    WindowUnavailable failure = unsaid(std::string(window::module_file) + " not found");
    for (const auto& folder :
         {program.parent_path(), program.parent_path() / STUNDENRING_WINDOW_MODULE_DIR}) {
        const std::filesystem::path path = folder / window::module_file;
        const auto module_start = linux_system::read_regular_file(path, module_start_bytes);
        if (!module_start) continue;
        if (const auto fault =
                module_fault(module_start->bytes, module_start->size, program_start->bytes)) {
            failure = unsaid(path.string() + ": " + *fault);
            continue;
        }
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* reason = dlerror();
            failure = unsaid(reason != nullptr ? reason : path.string() + ": not loadable");
            if (const std::string library = missing_library(failure.why); !library.empty()) {
                const std::string package = package_of(library);
                const std::string named = package.empty() ? library : package;
                failure = {
                    "graphical display found, but its library " + named + " is not installed",
                    "grafische Anzeige gefunden, aber ihre Bibliothek " + named +
                        " ist nicht installiert",
                    "graphical display found, but its library " + named + " is not installed"};
            }
            continue;
        }
        const auto open =
            reinterpret_cast<window::OpenMachine>(dlsym(module, window::open_machine_entry));
        if (open == nullptr) {
            failure = unsaid(path.string() + ": no entry " + window::open_machine_entry);
            continue;
        }
        try {
            return std::unique_ptr<Machine>(open(drivers.c_str()));
        } catch (const std::runtime_error& refused) {
            throw unsaid(refused.what());
        }
    }
    throw failure;
}

MachineUnavailable terminal_unusable(const std::string& why) {
    return MachineUnavailable(terminal::unusable_message(why));
}

std::unique_ptr<Machine> open_terminal(bool plain) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw terminal_unusable("standard input and output are no terminal");
    try {
        return std::make_unique<terminal::TerminalMachine>(plain);
    } catch (const std::runtime_error& error) {
        throw MachineUnavailable(error.what());
    }
}

}  // namespace

std::unique_ptr<Machine> open_machine(Presentation presentation, bool plain_terminal) {
    const bool display_named = has_environment("DISPLAY") || has_environment("WAYLAND_DISPLAY");
    switch (presentation) {
        case Presentation::terminal:
            return open_terminal(plain_terminal);
        case Presentation::window:
            try {
                return open_window(false);
            } catch (const WindowUnavailable& failure) {
                throw window_unusable(failure.why);
            }
        case Presentation::automatic:
            break;
    }
    std::optional<WindowUnavailable> window_failure;
    if (display_named) {
        try {
            return open_window(true);
        } catch (const WindowUnavailable& failure) {
            // No module, or no display that answers (a stale DISPLAY over SSH): the terminal
            // may still do.
            window_failure = failure;
        }
    }
    const bool told = window_failure && !window_failure->english.empty();
    const bool input_terminal = isatty(STDIN_FILENO), output_terminal = isatty(STDOUT_FILENO);
    if (input_terminal && output_terminal) {
        if (told) {
            tell(window_failure->german + ": läuft im Terminal / " + window_failure->english +
                 ": running in the terminal");
        }
        return open_terminal(plain_terminal);
    }
    if (told) throw window_unusable(window_failure->why);
    // Half a terminal: a pipe after the program (| tee log) or before it.
    if (input_terminal || output_terminal) {
        throw terminal_unusable(std::string(input_terminal ? "standard output" : "standard input") +
                                " is no terminal");
    }
    return nullptr;
}

}  // namespace stundenring
