// The console's state, its runtime error and its coordinate rule.
#include "console/console.h"

#include <cmath>

namespace stundenring {

// Words the runtime errors, limits doubles to 16-bit coordinates, starts the tick count at
// construction and passes print jobs to the machine.
std::string runtime_error_message(int number) {
    if (number == error_no_graphics_mode) {
        return "Laufzeitfehler 61: Grafikmodus nicht verfügbar";
    }
    return "Laufzeitfehler " + std::to_string(number);
}

std::int16_t coordinate(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= -32768.0) return -32768;
    if (value >= 32767.0) return 32767;
    return static_cast<std::int16_t>(value);
}

Console::Console(Machine& machine) : machine_(machine), tick_origin_ns_(machine.monotonic_ns()) {}

bool Console::print_page(std::string_view page, std::string& failure) {
    const bool printed = machine_.print(page, failure, *this);
    // An end request during printing takes precedence over the print result.
    if (end_status_) throw ProgramEnd{*end_status_};
    return printed;
}

}  // namespace stundenring
