// Reading typed time and date texts by the clock's field rules; pure, so they test as tables.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace stundenring {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
    bool operator==(const TimeOfDay&) const = default;
};

struct CalendarDate {
    int day = 0;
    int month = 0;
    int year = 0;
    bool operator==(const CalendarDate&) const = default;
};

inline constexpr int first_valid_year = 1980;
inline constexpr int last_valid_year = 2099;

// The time a typed text stands for, or nothing when it is not a valid time of day.
// The empty text gives nothing: pressing Return keeps the clock as it is.
std::optional<TimeOfDay> read_clock_time(std::string_view text);
// The date a typed text stands for (day first, or month first with "/"), or nothing when
// it is not a valid date between first_valid_year and last_valid_year.
std::optional<CalendarDate> read_clock_date(std::string_view text);

// "hh:mm:ss" and "dd.mm.yyyy", two digits a field with leading zeros. A year that four digits
// cannot show (before 0 or after 9999, which a system clock can reach) is written "????", so
// the date keeps its ten bytes and does not pass for another year.
std::string time_text(const TimeOfDay& time);
std::string date_text(const CalendarDate& date);

// A date as a day of the standard library's calendar (proleptic Gregorian, counted from
// 1970-01-01), and back; the one place where dates and day counts meet.
std::chrono::sys_days calendar_day(const CalendarDate& date);
CalendarDate calendar_date(std::chrono::sys_days day);

bool is_leap_year(int year);
int days_in_month(int month, int year);

}  // namespace stundenring
