// The test page's clock: starts at the time in the address (?start=DD.MM.YYYY-HH:MM:SS, Berlin's
// civil time, or the device's in a browser without zones) when the program first reads it and runs on from there, so that a test knows what
// every screen shows.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "machines/web/browser_zones.h"
#include "machines/web/page_clock.h"

namespace stundenring::web {

namespace {

EM_JS(void, stundenring_test_start, (char* text, int size), {
    const start = new URLSearchParams(window.location.search).get("start") || "";
    stringToUTF8(start, text, size);
});

struct Start {
    double utc_ms;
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
    // The wall clock as if it were UTC, less Berlin's offset then (asked twice, so that an
    // instant near a switch takes the offset of its own side).
    const std::int64_t wall = timegm(&start);
    const auto berlin = browser_has_zones() ? BrowserZoneDatabase{}.load("Europe/Berlin")
                                            : device_zone();  // as the page then shows it
    const std::int64_t utc =
        wall - berlin->utc_offset_seconds(wall - berlin->utc_offset_seconds(wall));
    return Start{static_cast<double>(utc) * 1000, monotonic_ns};
}

}  // namespace

double page_utc_ms(std::int64_t monotonic_ns) {
    static const std::optional<Start> start = read_start(monotonic_ns);
    if (!start) return 0;
    return start->utc_ms + static_cast<double>(monotonic_ns - start->monotonic_ns) / 1e6;
}

}  // namespace stundenring::web
