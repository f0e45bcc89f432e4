// The Linux services every real machine shares: the monotonic clock and the system clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "console/machine.h"
#include "machines/linux/descriptor.h"
#include "machines/linux/descriptor_sleep.h"

namespace stundenring::linux_system {

std::int64_t monotonic_ns();
// What is left until deadline_ns of the monotonic clock, none once it has passed: a timeout
// for ppoll and epoll_pwait2.
timespec time_until(std::int64_t deadline_ns);
// Local date and time (TZ honoured) with hundredths, and their offset from UTC.
LocalDateTime local_time();
// The same for a moment of the system's time, any a time_t holds; a year beyond an int is
// given as the nearest int.
LocalDateTime local_time_at(std::int64_t seconds, long nanoseconds);
// Set the system clock, keeping the other half (date or time of day), as the local time typed
// means in the zone's rules: with clock_settime where the process has the right to
// (CAP_SYS_TIME), else through systemd-timedated, which may have the desktop ask for an
// administrator's password, sleeping meanwhile only through `wait`. Empty when set, else why
// not, in German (CP437).
std::string set_time_of_day(const TimeOfDay& time, const DescriptorWait& wait);
std::string set_date(const CalendarDate& date, const DescriptorWait& wait);

// Tells when the system clock is set (by this program, another, or an NTP step): a timer on
// the system clock that the kernel cancels at every set, so that its descriptor becomes
// readable. -1 as the descriptor where the kernel has no such timer.
class ClockStepWatch {
public:
    ClockStepWatch();

    int descriptor() const { return timer_.get(); }
    // After the descriptor became readable: true if the clock was set, and watches again.
    bool take_step();

private:
    bool arm();
    Descriptor timer_;
};

}  // namespace stundenring::linux_system
