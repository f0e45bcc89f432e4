// The test page's clock: starts at the time in the address (?start=DD.MM.YYYY-HH:MM:SS) when
// the program first reads it and runs on from there, so that a test knows what every screen shows.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "machines/web/page_clock.h"

namespace stundenring::web {

namespace {

EM_JS(void, stundenring_test_start, (char* text, int size), {
    const start = new URLSearchParams(window.location.search).get("start") || "";
    stringToUTF8(start, text, size);
});

struct Start {
    std::time_t seconds;  // the start as seconds of a day count without zones
    std::int64_t monotonic_ns;
};

std::optional<Start> read_start(std::int64_t monotonic_ns) {
    char text[64] = {};
    stundenring_test_start(text, sizeof text);
    std::tm start{};
    if (std::sscanf(text, "%d.%d.%d-%d:%d:%d", &start.tm_mday, &start.tm_mon, &start.tm_year,
                    &start.tm_hour, &start.tm_min, &start.tm_sec) != 6)
        return std::nullopt;
    start.tm_mon -= 1;
    start.tm_year -= 1900;
    return Start{timegm(&start), monotonic_ns};
}

}  // namespace

LocalDateTime page_local_time(std::int64_t monotonic_ns) {
    static const std::optional<Start> start = read_start(monotonic_ns);
    if (!start) return LocalDateTime{};
    const std::int64_t elapsed_ns = monotonic_ns - start->monotonic_ns;
    const std::time_t seconds = start->seconds + static_cast<std::time_t>(elapsed_ns / 1'000'000'000);
    std::tm now{};
    gmtime_r(&seconds, &now);
    return LocalDateTime{
        CalendarDate{now.tm_mday, now.tm_mon + 1, now.tm_year + 1900},
        TimeOfDay{now.tm_hour, now.tm_min, now.tm_sec,
                  static_cast<int>(elapsed_ns / 10'000'000 % 100)},
    };
}

}  // namespace stundenring::web
