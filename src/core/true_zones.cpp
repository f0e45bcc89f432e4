// The places' true local times from their zones' offsets, with the calendar worked out here.
#include "core/true_zones.h"

#include <algorithm>
#include <utility>

namespace stundenring {

namespace {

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

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back; the years
// are counted from March, so that the leap day ends a year.
std::int64_t day_number(const CalendarDate& date) {
    const std::int64_t year = date.year - (date.month <= 2);
    const std::int64_t era = floor_div(year, 400);
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t month_from_march = (date.month + 9) % 12;
    const std::int64_t day_of_year = (153 * month_from_march + 2) / 5 + date.day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146'097 + day_of_era - 719'468;
}

CalendarDate calendar_date(std::int64_t day) {
    const std::int64_t shifted = day + 719'468;
    const std::int64_t era = floor_div(shifted, 146'097);
    const std::int64_t day_of_era = shifted - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day_of_month = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month =
        static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    const auto year = static_cast<int>(year_of_era + era * 400 + (month <= 2));
    return CalendarDate{day_of_month, month, year};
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
    const std::int64_t local = day_number(reading.date) * seconds_per_day +
                               reading.time.hour * 3600 + reading.time.minute * 60 +
                               reading.time.second;
    return local - reading.utc_offset_seconds;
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
    const std::int64_t today =
        floor_div(local_seconds(zone, utc_seconds(reading)), seconds_per_day);
    const std::int64_t typed = today * seconds_per_day + time->hour * 3600 + time->minute * 60;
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
    const int year = calendar_date(floor_div(utc, seconds_per_day)).year;
    const std::int32_t january =
        zone.utc_offset_seconds(day_number({1, 1, year}) * seconds_per_day);
    const std::int32_t july = zone.utc_offset_seconds(day_number({1, 7, year}) * seconds_per_day);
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
    const std::int64_t local = local_seconds(*zone, moment.utc_seconds);
    const std::int64_t day = floor_div(local, seconds_per_day);
    const std::int64_t second_of_day = local - day * seconds_per_day;
    state.shifted_hour = static_cast<double>(second_of_day / 3600);
    const auto minute = static_cast<int>(second_of_day / 60 % 60);
    state.minute_text.assign(
        {static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)});
    state.day_marker = day_marker_text(day - day_number(moment.header_date));
}

}  // namespace stundenring
