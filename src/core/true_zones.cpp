// The places' true local times from their zones' offsets, with the calendar worked out here.
#include "core/true_zones.h"

#include <algorithm>
#include <cmath>

#include "console/text.h"

namespace stundenring {

namespace {

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::string_view berlin_zone = "Europe/Berlin";  // own times are Berlin's times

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

// A typed number that is a whole number from 0 to `last`.
std::optional<int> whole_number(std::string_view text, int last) {
    const double value = text_to_number(text);
    if (!(value >= 0 && value <= last) || value != std::floor(value)) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

CityZones::CityZones(const ZoneDatabase& database) : CityZones(database, old_places()) {}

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
    const std::optional<int> hour = whole_number(typed_hour, 23);
    const std::optional<int> minute = whole_number(typed_minute, 59);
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
    const std::int64_t local = local_seconds(zones.zone(index), moment.utc_seconds);
    const std::int64_t day = floor_div(local, seconds_per_day);
    const std::int64_t second_of_day = local - day * seconds_per_day;
    state.shifted_hour = static_cast<double>(second_of_day / 3600);
    const auto minute = static_cast<int>(second_of_day / 60 % 60);
    state.minute_text.assign(
        {static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)});
    state.day_marker = day_marker_text(day - day_number(moment.header_date));
}

}  // namespace stundenring
