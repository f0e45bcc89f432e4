// True local times (--true-zones): each place's hour, minute and date from the system's zones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "console/machine.h"
#include "core/app_state.h"
#include "core/city_table.h"
#include "core/zones.h"

namespace date {
class time_zone;
}

namespace stundenring {

// The named zone of the system's time-zone data, its rules read; throws ZoneUnavailable.
const date::time_zone& find_zone(std::string_view name);

// The zones of the city table, found once at start-up, so that a missing one stops the
// program before anything is shown instead of giving a wrong row.
class CityZones {
public:
    CityZones();  // throws ZoneUnavailable
    const date::time_zone& zone(int index) const { return *zones_[index]; }

private:
    std::array<const date::time_zone*, city_count> zones_{};
};

// The instant of a clock reading, in seconds since 1970-01-01 00:00 UTC.
std::int64_t utc_seconds(const LocalDateTime& reading);

// The hour and minute of an entered own time that is a valid time of day: two digits each,
// as in "hh:mm:ss"; nothing for any other text.
std::optional<TimeOfDay> read_own_time(std::string_view entered_time);

// The instant of an entered own time, taken as Berlin's time of day on Berlin's date at the
// reading; nothing when the text is not a valid time of day.
std::optional<std::int64_t> own_time_utc_seconds(const CityZones& zones,
                                                 std::string_view entered_time,
                                                 const LocalDateTime& reading);

// What the rows show: an instant, and the date the header shows, against which each place's
// date is marked.
struct ShownMoment {
    std::int64_t utc_seconds;
    CalendarDate header_date;
};

// "+1", "-1" (further days likewise, up to 9) or two blanks: a place's date against the
// header's, in days.
std::string_view day_marker_text(std::int64_t days);

// select_city, then the place's true local time at the moment: shifted_hour its hour (0..23),
// minute_text its two minute digits and day_marker its date against the header's.
void select_city_at(AppState& state, const CityZones& zones, const ShownMoment& moment);

}  // namespace stundenring
