// Entry point: picks a machine and runs the program on it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/places_file.h"
#include "app/program.h"
#include "console/console.h"
#include "core/true_zones.h"
#include "machines/linux/system_zones.h"
#include "machines/select_machine.h"

int main(int argc, char** argv) {
    using namespace stundenring;
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const CommandLineAnswer answer = read_command_line(arguments);
    if (!answer.run_program) {
        std::fputs(answer.error.c_str(), stderr);
        // An answer that did not arrive (a full disk, a closed pipe) is no success.
        if (std::fputs(answer.output.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
            const int error = errno;
            std::fprintf(stderr, "stundenring: Schreibfehler / write error: %s\n",
                         std::strerror(error));
            return exit_status_write_failed;
        }
        return answer.exit_status;
    }
    // Before any machine opens: a missing or damaged zone or a bad places file is told on a
    // terminal as it was. Own places are shown in true local times.
    std::optional<CityZones> true_zones;
    try {
        const linux_system::SystemZones zones = linux_system::SystemZones::from_environment();
        std::optional<std::filesystem::path> places_file;
        if (!answer.options.no_places) places_file = places_file_path(answer.options.places_file);
        if (places_file) {
            true_zones.emplace(zones, read_places_file(*places_file, zones, zones.directory()));
        } else if (answer.options.true_zones) {
            true_zones.emplace(zones);
        }
    } catch (const std::runtime_error& error) {  // ZoneUnavailable, PlacesUnavailable
        std::fprintf(stderr, "stundenring: %s\n", error.what());
        return exit_status_usage;
    }
    if (true_zones) {
        for (const std::string& note : true_zones->notes())
            std::fprintf(stderr, "stundenring: %s\n", note.c_str());
    }
    // Every report comes after the machine is gone, so it lands on a restored terminal.
    try {
        const auto machine = open_machine(answer.options.presentation, answer.options.plain);
        if (!machine) {
            std::fprintf(stderr, "stundenring: %.*s\n", static_cast<int>(no_machine_message.size()),
                         no_machine_message.data());
            return error_no_graphics_mode;
        }
        Console console(*machine);
        Program program(console, true_zones ? &*true_zones : nullptr);
        return program.run();
    } catch (const RuntimeError& error) {
        std::fprintf(stderr, "stundenring: %s\n", runtime_error_message(error.number).c_str());
        return error.number;
    } catch (const MachineUnavailable& error) {
        std::fprintf(stderr, "stundenring: %s\n", error.what());
        return error_no_graphics_mode;
    }
}
