// Reading the system clock through clock_gettime and localtime_r, setting it through
// clock_settime or, without the right to, timedated.
#include "machines/linux/system_clock.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>

#include "machines/linux/timedated.h"

namespace stundenring::linux_system {

namespace {

void load_time_zone() {
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });  // localtime_r need not read TZ itself
}

// The Gregorian calendar repeats itself every 400 years, to the second.
constexpr std::int64_t cycle_years = 400;
constexpr std::int64_t cycle_seconds = 146'097LL * 86'400;

int nearest_int(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

bool now_local(timespec& now, std::tm& local) {
    load_time_zone();
    return clock_gettime(CLOCK_REALTIME, &now) == 0 && localtime_r(&now.tv_sec, &local) != nullptr;
}

std::string set_local(std::tm local, long nanoseconds, const DescriptorWait& wait) {
    local.tm_isdst = -1;  // let the zone decide, as a user typing a local time means
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return "vom System abgelehnt";
    const timespec wanted{seconds, nanoseconds};
    if (clock_settime(CLOCK_REALTIME, &wanted) == 0) return {};
    // Without the right the kernel says so at once, before anything is asked.
    if (errno != EPERM) return "vom System abgelehnt";
    return set_clock_through_timedated(std::int64_t{seconds} * 1'000'000 + nanoseconds / 1000,
                                       wait);
}

}  // namespace

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec time_until(std::int64_t deadline_ns) {
    const std::int64_t remaining_ns = std::max<std::int64_t>(deadline_ns - monotonic_ns(), 0);
    return timespec{static_cast<time_t>(remaining_ns / 1'000'000'000),
                    static_cast<long>(remaining_ns % 1'000'000'000)};
}

LocalDateTime local_time() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return LocalDateTime{};
    // The clock is read several times a second, and the zone reads a second the same way each
    // time: the last second's reading is kept, and only its hundredths are new.
    thread_local std::int64_t kept_second = 0;
    thread_local LocalDateTime kept{};
    thread_local bool known = false;
    if (!known || kept_second != now.tv_sec) {
        kept = local_time_at(now.tv_sec, 0);
        kept_second = now.tv_sec;
        known = true;
    }
    LocalDateTime reading = kept;
    reading.time.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    reading.second_ns = static_cast<std::int32_t>(now.tv_nsec);
    return reading;
}

LocalDateTime local_time_at(std::int64_t seconds, long nanoseconds) {
    load_time_zone();
    // A year beyond tm_year's int makes localtime_r fail: such a time is read whole 400-year
    // cycles nearer to 1970, where the zone's rules are those of times that far off, and the
    // cycles are added back to the year in 64 bits.
    std::int64_t cycles = 0;
    std::time_t moment = seconds;
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) {
        cycles = seconds / cycle_seconds;
        moment = seconds - cycles * cycle_seconds;
        if (localtime_r(&moment, &local) == nullptr) return LocalDateTime{};
    }
    const std::int64_t year = std::int64_t{local.tm_year} + 1900 + cycles * cycle_years;
    return LocalDateTime{
        CalendarDate{local.tm_mday, local.tm_mon + 1, nearest_int(year)},
        TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(nanoseconds / 10'000'000)},
        static_cast<int>(local.tm_gmtoff),
    };
}

std::string set_time_of_day(const TimeOfDay& time, const DescriptorWait& wait) {
    timespec now{};
    std::tm local{};
    if (!now_local(now, local)) return "Uhr nicht lesbar";
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    return set_local(local, time.hundredths * 10'000'000L, wait);
}

std::string set_date(const CalendarDate& date, const DescriptorWait& wait) {
    timespec now{};
    std::tm local{};
    if (!now_local(now, local)) return "Uhr nicht lesbar";
    local.tm_mday = date.day;
    local.tm_mon = date.month - 1;
    local.tm_year = date.year - 1900;
    return set_local(local, now.tv_nsec, wait);
}

ClockStepWatch::ClockStepWatch()
    : timer_(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (timer_ && !arm()) timer_.reset();
}

bool ClockStepWatch::arm() {
    // An expiry that never comes: only the cancel at a set makes the descriptor readable.
    itimerspec never{};
    never.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    return timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) ==
           0;
}

bool ClockStepWatch::take_step() {
    if (!timer_) return false;
    std::uint64_t expiries = 0;
    if (read(timer_.get(), &expiries, sizeof expiries) >= 0 || errno != ECANCELED) return false;
    arm();
    return true;
}

}  // namespace stundenring::linux_system
