// The printer service of the real machines. No print path is built in yet.
#include "machines/linux/printer.h"

namespace stundenring::linux_system {

bool print_page(std::string_view, std::string& failure) {
    failure = "kein Druckdienst vorhanden";
    return false;
}

}  // namespace stundenring::linux_system
