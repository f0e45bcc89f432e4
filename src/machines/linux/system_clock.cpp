// Reading and setting the system clock through clock_gettime, localtime_r and clock_settime.
#include "machines/linux/system_clock.h"

#include <ctime>
#include <mutex>

namespace stundenring::linux_system {

namespace {

void load_time_zone() {
    static std::once_flag once;
    std::call_once(once, [] { tzset(); });  // localtime_r need not read TZ itself
}

bool now_local(timespec& now, std::tm& local) {
    load_time_zone();
    return clock_gettime(CLOCK_REALTIME, &now) == 0 && localtime_r(&now.tv_sec, &local) != nullptr;
}

bool set_local(std::tm local, long nanoseconds) {
    local.tm_isdst = -1;  // let the zone decide, as a user typing a local time means
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    const timespec wanted{seconds, nanoseconds};
    return clock_settime(CLOCK_REALTIME, &wanted) == 0;
}

}  // namespace

std::int64_t monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

LocalDateTime local_time() {
    timespec now{};
    std::tm local{};
    if (!now_local(now, local)) return LocalDateTime{};
    return LocalDateTime{
        CalendarDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900},
        TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_nsec / 10'000'000)},
        static_cast<int>(local.tm_gmtoff),
    };
}

bool set_time_of_day(const TimeOfDay& time) {
    timespec now{};
    std::tm local{};
    if (!now_local(now, local)) return false;
    local.tm_hour = time.hour;
    local.tm_min = time.minute;
    local.tm_sec = time.second;
    return set_local(local, time.hundredths * 10'000'000L);
}

bool set_date(const CalendarDate& date) {
    timespec now{};
    std::tm local{};
    if (!now_local(now, local)) return false;
    local.tm_mday = date.day;
    local.tm_mon = date.month - 1;
    local.tm_year = date.year - 1900;
    return set_local(local, now.tv_nsec);
}

}  // namespace stundenring::linux_system
