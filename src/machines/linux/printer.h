// Printing a page of text on the user's default printer.
#pragma once

#include <string>
#include <string_view>

namespace stundenring::linux_system {

// Hands the UTF-8 page to the default printer; false and a one-line reason when it failed.
bool print_page(std::string_view page, std::string& failure);

}  // namespace stundenring::linux_system
