// True local times (--true-zones): each place's hour, minute and date from its zone's rules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"
#include "core/app_state.h"
#include "core/city_table.h"
#include "core/places.h"
#include "core/zones.h"

namespace stundenring {

// The places shown with their zones, loaded once at start-up, so that damaged data stops the
// program before anything is shown instead of giving a wrong row. Berlin's zone besides, for
// the own time and the banner's MESZ.
class CityZones {
public:
    // The city table's places. Throws ZoneUnavailable for a zone that cannot be used, and
    // ZoneMissing when Berlin's is missing, whose time own times are; a place whose zone the
    // data lacks, under its name and under the zone the name links to upstream, is shown
    // without a time.
    explicit CityZones(const ZoneDatabase& database);
    // 1 to 22 own places in the rows from the first; each zone must be there: throws
    // ZoneUnavailable.
    CityZones(const ZoneDatabase& database, std::vector<Place> places);

    // The place of a row's index, or null for a row after the last place, which stays empty.
    const Place* place(int index) const {
        return index >= 0 && index < place_count() ? &places_[index] : nullptr;
    }
    int place_count() const { return static_cast<int>(places_.size()); }
    // The place's zone; null when the data has none for it.
    const TimeZone* zone(int index) const { return zones_[index].get(); }
    const TimeZone& berlin() const { return *berlin_; }
    // One line for each place without a zone, saying which zone is missing.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    std::vector<Place> places_;
    std::vector<std::unique_ptr<const TimeZone>> zones_;
    std::unique_ptr<const TimeZone> berlin_;
    std::vector<std::string> notes_;
};

// The instant of a clock reading, in seconds since 1970-01-01 00:00 UTC.
std::int64_t utc_seconds(const LocalDateTime& reading);

// The typed hour and minute of an own time: decimal digits with blanks around, an hour 0..23
// and a minute 0..59, are a time of day; anything else is nothing, and is shown as the fixed
// offsets show it.
std::optional<TimeOfDay> read_own_time(std::string_view typed_hour, std::string_view typed_minute);

// The instant of an own time, taken as Berlin's time of day on Berlin's date at the reading
// (the one taken when it was entered); nothing when the typed text is no time of day.
std::optional<std::int64_t> own_time_utc_seconds(const CityZones& zones,
                                                 std::string_view typed_hour,
                                                 std::string_view typed_minute,
                                                 const LocalDateTime& reading);

// Whether Berlin keeps summer time (MESZ) at the instant.
bool is_berlin_summer_time(const CityZones& zones, std::int64_t utc_seconds);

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
// minute_text its two minute digits and day_marker its date against the header's; for a place
// without a zone time_unknown, and two dashes for the minutes.
void select_city_at(AppState& state, const CityZones& zones, const ShownMoment& moment);

}  // namespace stundenring
