// What the page says when the browser cannot print; the program shows it under "Drucker nicht
// bereit".
#pragma once

#include <string_view>

namespace stundenring::web {

inline constexpr std::string_view cannot_print_reason = "Der Browser kann nicht drucken.";

}  // namespace stundenring::web
