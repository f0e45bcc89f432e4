// The places' true local times through date/tz, which reads the system's tzdata.
#include "core/true_zones.h"

#include <date/tz.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <string>

namespace stundenring {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr int berlin = 5;
static_assert(city_table[berlin].zone == "Europe/Berlin", "own times are Berlin's times");

constexpr std::array<std::string_view, 19> day_markers = {
    "-9", "-8", "-7", "-6", "-5", "-4", "-3", "-2", "-1", "  ",
    "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9",
};
constexpr std::int64_t furthest_marked_day = 9;
static_assert(day_markers.size() == 2 * furthest_marked_day + 1);

date::sys_seconds instant(const ShownMoment& moment) {
    return date::sys_seconds{seconds{moment.utc_seconds}};
}

date::local_days local_day(const CalendarDate& date) {
    return date::local_days{date::year{date.year} / date.month / date.day};
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int two_digit_value(std::string_view text) {
    return (text[0] - '0') * 10 + (text[1] - '0');
}

}  // namespace

const date::time_zone& find_zone(std::string_view name) {
    try {
        const date::time_zone* zone = date::locate_zone(name);
        // The zone's file is read on first use: read it now, while a failure can still stop
        // the start.
        zone->get_info(date::sys_seconds{});
        return *zone;
    } catch (const std::exception&) {
        throw ZoneUnavailable("time zone " + std::string(name) +
                              " is missing from the system's time-zone data (tzdata)");
    }
}

CityZones::CityZones() {
    for (const CityEntry& city : city_table)
        zones_[city.index] = &find_zone(city.zone);
}

std::int64_t utc_seconds(const LocalDateTime& reading) {
    const date::local_seconds local = local_day(reading.date) + hours{reading.time.hour} +
                                      minutes{reading.time.minute} + seconds{reading.time.second};
    return (local.time_since_epoch() - seconds{reading.utc_offset_seconds}).count();
}

std::optional<TimeOfDay> read_own_time(std::string_view entered_time) {
    if (entered_time.size() != 8 || entered_time[2] != ':' || entered_time[5] != ':') {
        return std::nullopt;
    }
    const std::string_view hour = entered_time.substr(0, 2);
    const std::string_view minute = entered_time.substr(3, 2);
    if (!std::all_of(hour.begin(), hour.end(), is_digit) ||
        !std::all_of(minute.begin(), minute.end(), is_digit)) {
        return std::nullopt;
    }
    const TimeOfDay time{two_digit_value(hour), two_digit_value(minute), 0, 0};
    if (time.hour > 23 || time.minute > 59) return std::nullopt;
    return time;
}

std::optional<std::int64_t> own_time_utc_seconds(const CityZones& zones,
                                                 std::string_view entered_time,
                                                 const LocalDateTime& reading) {
    const std::optional<TimeOfDay> time = read_own_time(entered_time);
    if (!time) return std::nullopt;
    const date::time_zone& zone = zones.zone(berlin);
    const date::sys_seconds now{seconds{utc_seconds(reading)}};
    const date::local_seconds typed =
        date::floor<date::days>(zone.to_local(now)) + hours{time->hour} + minutes{time->minute};
    // In the hour the clocks skip and in the hour they repeat alike, the offset in force before
    // the change decides: 02:30 on the spring day is 03:30 summer time, as the clocks then say.
    const seconds offset = zone.get_info(typed).first.offset;
    return (typed.time_since_epoch() - offset).count();
}

std::string_view day_marker_text(std::int64_t days) {
    const std::int64_t marked = std::clamp(days, -furthest_marked_day, furthest_marked_day);
    return day_markers[static_cast<std::size_t>(marked + furthest_marked_day)];
}

void select_city_at(AppState& state, const CityZones& zones, const ShownMoment& moment) {
    select_city(state);
    if (!(state.city_index >= 0 && state.city_index < city_count)) return;
    const auto index = static_cast<int>(state.city_index);
    if (index != state.city_index) return;
    const date::local_seconds local = zones.zone(index).to_local(instant(moment));
    const date::local_days day = date::floor<date::days>(local);
    const date::hh_mm_ss<seconds> time{local - day};
    state.shifted_hour = static_cast<double>(time.hours().count());
    const auto minute = static_cast<int>(time.minutes().count());
    state.minute_text.assign(
        {static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)});
    state.day_marker = day_marker_text((day - local_day(moment.header_date)).count());
}

}  // namespace stundenring
