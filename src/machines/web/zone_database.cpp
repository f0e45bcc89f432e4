// The zone database of the page: a browser has none of the system's, so no zone is ever found
// and the page shows the faithful times only (it takes no command line, so no --true-zones).
#include <date/tz.h>

#include <stdexcept>
#include <string>

namespace date {

const time_zone* locate_zone(std::string_view name) {
    throw std::runtime_error(std::string(name) + " not found: a browser has no zone database");
}

// No zone exists to ask.
sys_info time_zone::get_info_impl(sys_seconds) const {
    throw std::logic_error("a browser has no zone database");
}

local_info time_zone::get_info_impl(local_seconds) const {
    throw std::logic_error("a browser has no zone database");
}

}  // namespace date
