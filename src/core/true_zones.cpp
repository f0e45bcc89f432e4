// The places' true local times, worked out from their zones' offsets alone.
#include "core/true_zones.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "console/clock_text.h"

namespace stundenring {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::string_view berlin_zone = "Europe/Berlin";  // own times are Berlin's times

// The places' zones that upstream tzdata keeps only as links to a zone with the same times
// since 1970 (in its file "backward"): data built without those links still has that zone.
// clang-format off
constexpr std::array<std::pair<std::string_view, std::string_view>, 1> zone_links = {{
    // link            zone it names
    {"Africa/Dakar",   "Africa/Abidjan"},
}};
// clang-format on

// The zone a link names; nothing for any other name.
constexpr std::optional<std::string_view> linked_zone(std::string_view name) {
    for (const auto& [link, zone] : zone_links) {
        if (link == name) return zone;
    }
    return std::nullopt;
}

static_assert(
    [] {
        for (const auto& link : zone_links) {
            bool named = false;
            for (const CityEntry& city : city_table)
                named = named || city.zone == link.first;
            if (!named) return false;
        }
        return true;
    }(),
    "every link is a place's zone");

// The named zone, else the zone the name links to; throws the name's ZoneMissing when the data
// has neither.
std::unique_ptr<const TimeZone> load_by_any_name(const ZoneDatabase& database,
                                                 std::string_view name) {
    try {
        return database.load(name);
    } catch (const ZoneMissing& missing) {
        const std::optional<std::string_view> zone = linked_zone(name);
        if (!zone) throw;
        const std::string line = missing.what();
        try {
            return database.load(*zone);
        } catch (const ZoneMissing&) {
            throw ZoneMissing(line);
        }
    }
}

constexpr std::array<std::string_view, 19> day_markers = {
    "-9", "-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1", "  ",
    "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9",
};
constexpr std::int64_t furthest_marked_day = 9;
static_assert(day_markers.size() == 2 * furthest_marked_day + 1);

// Instants and local times alike are counted in seconds from 1970-01-01 00:00.
sys_seconds instant(std::int64_t seconds) {
    return sys_seconds{std::chrono::seconds{seconds}};
}

std::int64_t seconds_of(sys_seconds instant) {
    return instant.time_since_epoch().count();
}

// A place's local time at an instant, in seconds since its 1970-01-01 00:00.
std::int64_t local_seconds(const TimeZone& zone, std::int64_t utc) {
    return utc + zone.utc_offset_seconds(utc);
}

// A typed number of decimal digits with blanks around, from 0 to `last`.
std::optional<int> decimal_number(std::string_view text, int last) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find_first_not_of("0123456789", first);
    if (end == first || text.find_first_not_of(' ', end) != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (const char digit : text.substr(first, end - first)) {
        value = value * 10 + (digit - '0');
        if (value > last) return std::nullopt;
    }
    return value;
}

}  // namespace

CityZones::CityZones(const ZoneDatabase& database)
    : places_(old_places()), berlin_(database.load(berlin_zone)) {
    for (const Place& place : places_) {
        try {
            zones_.push_back(load_by_any_name(database, place.zone));
        } catch (const ZoneMissing& missing) {
            zones_.push_back(nullptr);
            notes_.push_back(std::string(missing.what()) + "; its place shows no time");
        }
    }
}

CityZones::CityZones(const ZoneDatabase& database, std::vector<Place> places)
    : places_(std::move(places)) {
    places_.resize(std::min<std::size_t>(places_.size(), city_count));
    for (const Place& place : places_)
        zones_.push_back(database.load(place.zone));
    berlin_ = database.load(berlin_zone);
}

std::int64_t utc_seconds(const LocalDateTime& reading) {
    const sys_seconds local = calendar_day(reading.date) + std::chrono::hours{reading.time.hour} +
                              std::chrono::minutes{reading.time.minute} +
                              std::chrono::seconds{reading.time.second};
    return seconds_of(local) - reading.utc_offset_seconds;
}

std::optional<TimeOfDay> read_own_time(std::string_view typed_hour, std::string_view typed_minute) {
    const std::optional<int> hour = decimal_number(typed_hour, 23);
    const std::optional<int> minute = decimal_number(typed_minute, 59);
    if (!hour || !minute) return std::nullopt;
    return TimeOfDay{*hour, *minute, 0, 0};
}

std::optional<std::int64_t> own_time_utc_seconds(const CityZones& zones,
                                                 std::string_view typed_hour,
                                                 std::string_view typed_minute,
                                                 const LocalDateTime& reading) {
    const std::optional<TimeOfDay> time = read_own_time(typed_hour, typed_minute);
    if (!time) return std::nullopt;
    const TimeZone& zone = zones.berlin();
    const sys_days today = floor<days>(instant(local_seconds(zone, utc_seconds(reading))));
    const std::int64_t typed =
        seconds_of(today + std::chrono::hours{time->hour} + std::chrono::minutes{time->minute});
    // Berlin's offsets a day either side of the typed time: the instant is the one that reads as
    // the typed time. In the hour the clocks repeat both do, and in the hour they skip neither:
    // then the offset before the change decides, so 02:30 on the spring day is 03:30 summer
    // time, as the clocks then say.
    const std::int64_t before = typed - zone.utc_offset_seconds(typed - seconds_per_day);
    const std::int64_t after = typed - zone.utc_offset_seconds(typed + seconds_per_day);
    if (local_seconds(zone, before) != typed && local_seconds(zone, after) == typed) return after;
    return before;
}

bool is_berlin_summer_time(const CityZones& zones, std::int64_t utc) {
    const TimeZone& zone = zones.berlin();
    // Standard time is the smaller of the offsets at the year's two ends of summer; summer
    // time is anything above it. The year is UTC's, which differs from Berlin's only in hours
    // far from any change.
    const std::chrono::year year = std::chrono::year_month_day{floor<days>(instant(utc))}.year();
    const std::int32_t january =
        zone.utc_offset_seconds(seconds_of(sys_days{year / std::chrono::January / 1}));
    const std::int32_t july =
        zone.utc_offset_seconds(seconds_of(sys_days{year / std::chrono::July / 1}));
    return zone.utc_offset_seconds(utc) > std::min(january, july);
}

std::string_view day_marker_text(std::int64_t days) {
    const std::int64_t marked = std::clamp(days, -furthest_marked_day, furthest_marked_day);
    return day_markers[static_cast<std::size_t>(marked + furthest_marked_day)];
}

void select_city_at(AppState& state, const CityZones& zones, const ShownMoment& moment) {
    select_city(state, &zones);
    if (!(state.city_index >= 0 && state.city_index < zones.place_count())) return;
    const auto index = static_cast<int>(state.city_index);
    if (index != state.city_index) return;
    const TimeZone* const zone = zones.zone(index);
    if (zone == nullptr) {
        state.time_unknown = true;
        state.minute_text = "--";
        state.day_marker = day_marker_text(0);
        return;
    }
    const sys_seconds local = instant(local_seconds(*zone, moment.utc_seconds));
    const sys_days day = floor<days>(local);
    const std::int64_t second_of_day = (local - day).count();
    state.shifted_hour = static_cast<double>(second_of_day / 3600);
    const auto minute = static_cast<int>(second_of_day / 60 % 60);
    state.minute_text.assign(
        {static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)});
    state.day_marker = day_marker_text((day - calendar_day(moment.header_date)).count());
}

}  // namespace stundenring
