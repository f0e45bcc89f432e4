// Each zone is a formatter on the page's side; its offset at an instant is the difference between
// the wall clock it reads then and the instant itself.
#include "machines/web/browser_zones.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

namespace stundenring::web {

namespace {

// The formatter's number, or -1 when the browser does not know the zone.
EM_JS(int, stundenring_zone_open, (const char* name), {
    try {
        // The constructor throws for a name it does not know, or when Intl is missing, and the
        // catch turns both into -1. With h23 midnight reads as hour 0, not 24, which would push
        // the rebuilt wall time a day on. The era is asked for because the year comes without a
        // sign.
        const format = new Intl.DateTimeFormat("en-US", {
            timeZone: UTF8ToString(name), hourCycle: "h23", year: "numeric", month: "numeric",
            day: "numeric", hour: "numeric", minute: "numeric", second: "numeric", era: "short"});
        // The list hangs on Module so that stundenring_zone_offset finds it again. Nothing here
        // removes an entry, so a number once given out stays valid; each successful open adds one.
        const zones = Module.stundenringZones || (Module.stundenringZones = []);
        zones.push(format);
        return zones.length - 1;
    } catch (error) {
        return -1;
    }
});

// The wall clock's parts are put together as if they were UTC, so that subtracting the instant
// leaves the offset: for Berlin at 0 the formatter reads 01:00, which gives 3600. The year is set
// by setUTCFullYear because Date.UTC would take years 0 to 99 for 1900 to 1999. 1 BC becomes year
// 0.
EM_JS(int, stundenring_zone_offset, (int zone, double utc_seconds), {
    const parts = {};
    for (const part of Module.stundenringZones[zone].formatToParts(new Date(utc_seconds * 1000)))
        parts[part.type] = part.value;
    // Years before the common era count down in the formatter.
    const year = parts.era === "BC" || parts.era === "B" ? 1 - parts.year : +parts.year;
    const wall = new Date(0);
    wall.setUTCFullYear(year, parts.month - 1, +parts.day);
    wall.setUTCHours(+parts.hour, +parts.minute, +parts.second);
    return Math.round(wall.getTime() / 1000 - Math.floor(utc_seconds));
});

// Returns UTF-8 text from _malloc that the caller must free, or 0 when there is no name. The extra
// byte in the size is for the terminator, which lengthBytesUTF8 does not count.
EM_JS(char*, stundenring_zone_visitor, (), {
    let name = "";
    try {
        name = Intl.DateTimeFormat().resolvedOptions().timeZone || "";
    } catch (error) {
    }
    if (!name) return 0;
    const size = lengthBytesUTF8(name) + 1;
    const text = _malloc(size);
    stringToUTF8(name, text, size);
    return text;
});

// getTimezoneOffset counts minutes from local time to UTC, positive west of Greenwich; the factor
// turns that into seconds east: -60 becomes 3600.
EM_JS(int, stundenring_zone_device_offset, (double utc_seconds), {
    return -60 * new Date(utc_seconds * 1000).getTimezoneOffset();
});

class DeviceZone final : public TimeZone {
public:
    std::int32_t utc_offset_seconds(std::int64_t utc_seconds) const override {
        return stundenring_zone_device_offset(static_cast<double>(utc_seconds));
    }
};

class BrowserZone final : public TimeZone {
public:
    explicit BrowserZone(int formatter) : formatter_(formatter) {}
    std::int32_t utc_offset_seconds(std::int64_t utc_seconds) const override {
        return stundenring_zone_offset(formatter_, static_cast<double>(utc_seconds));
    }

private:
    // An index into Module.stundenringZones; it must come from a successful stundenring_zone_open,
    // as the offset function does not check it.
    int formatter_;
};

}  // namespace

std::unique_ptr<const TimeZone> BrowserZoneDatabase::load(std::string_view name) const {
    // The view need not end in a zero byte, so a string is made for the call; it lives until the
    // call returns.
    const int formatter = stundenring_zone_open(std::string(name).c_str());
    if (formatter < 0)
        throw ZoneMissing(std::string(name) + ": the browser does not know this zone");
    return std::make_unique<BrowserZone>(formatter);
}

std::unique_ptr<const TimeZone> device_zone() {
    return std::make_unique<DeviceZone>();
}

bool browser_has_zones() {
    try {
        BrowserZoneDatabase{}.load("Europe/Berlin");
        return true;
    } catch (const ZoneUnavailable&) {
        return false;
    }
}

std::optional<std::string> visitor_zone_name() {
    char* const name = stundenring_zone_visitor();
    if (name == nullptr) return std::nullopt;
    // Copied before the buffer is freed.
    std::string text(name);
    std::free(name);
    return text;
}

}  // namespace stundenring::web
