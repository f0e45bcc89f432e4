// The page's clock: the browser's local date and time, in its time zone, with hundredths.
#include <ctime>

#include "machines/web/page_clock.h"

namespace stundenring::web {

LocalDateTime page_local_time(std::int64_t) {
    timespec now{};
    std::tm local{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || localtime_r(&now.tv_sec, &local) == nullptr)
        return LocalDateTime{};
    return LocalDateTime{
        CalendarDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900},
        TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now.tv_nsec / 10'000'000)},
    };
}

}  // namespace stundenring::web
