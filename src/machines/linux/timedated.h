// Setting the system clock through systemd-timedated on the system bus, as a desktop does for
// a user without the right to set it: polkit decides, and may have the desktop ask for an
// administrator's password first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machines/linux/descriptor_sleep.h"

namespace stundenring::linux_system {

// How long the system has to answer, the password dialog included, before the set counts as
// refused: 120 s, or the seconds STUNDENRING_CLOCK_SET_TIMEOUT gives (a positive number).
std::int64_t clock_set_limit_ns();

// Asks timedated to set the clock to the instant (microseconds of UTC since 1970), with
// interactive authorisation allowed, and sleeps for the answer only through `wait`, on the
// bus's descriptor. Empty when the clock was set, else why not, in German (CP437).
std::string set_clock_through_timedated(std::int64_t utc_us, const DescriptorWait& wait);

// What an error that came back instead of the answer means for the user, by its D-Bus name.
std::string timedated_refusal(std::string_view error_name);

}  // namespace stundenring::linux_system
