// What the page says when the browser cannot do what was asked: the program shows it under
// "Drucker nicht bereit" or "Uhr nicht gestellt:".
#pragma once

#include <string_view>

namespace stundenring::web {

inline constexpr std::string_view cannot_print_reason = "Der Browser kann nicht drucken.";
inline constexpr std::string_view cannot_set_clock_reason = "im Browser nicht m\x94glich";

}  // namespace stundenring::web
