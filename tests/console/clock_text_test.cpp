// Tests for reading typed clock times and dates and writing them back.
#include "console/clock_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

namespace stundenring {
namespace {

using namespace std::string_literals;

// Checks the functions that turn typed clock texts into times and dates and write them back,
// together with the month lengths. The tests run tables of cases through functions that need no
// console or machine. Reading gives an empty optional for a refused text, so a refusal differs
// from midnight, while writing returns a text even for impossible fields. Month lengths are
// compared with the leap year rule as well.
struct TimeCase {
    std::string text;
    std::optional<TimeOfDay> expected;
};

// A field takes at most two digits and separators may be missing, so 1830 splits into 18 and 30.
// Missing fields are zero. Hundredths are a number, not a fraction: ",5" gives 5, and ",505" gives
// 50 with the third digit ignored. Other leftovers, such as a trailing x, refuse the whole text.
TEST(ClockText, ReadClockTime) {
    const TimeCase cases[] = {
        {"18:30:00", TimeOfDay{18, 30, 0, 0}},
        {"18:30", TimeOfDay{18, 30, 0, 0}},
        {"1830", TimeOfDay{18, 30, 0, 0}},
        {"183045", TimeOfDay{18, 30, 45, 0}},
        {"9:30", TimeOfDay{9, 30, 0, 0}},
        {"12:3", TimeOfDay{12, 3, 0, 0}},
        {"7", TimeOfDay{7, 0, 0, 0}},
        {"0:0:0", TimeOfDay{0, 0, 0, 0}},
        {"23:59:59,99", TimeOfDay{23, 59, 59, 99}},
        {"12:30:15,50", TimeOfDay{12, 30, 15, 50}},
        {"12:30:15,5", TimeOfDay{12, 30, 15, 5}},
        {"12:30:15,505", TimeOfDay{12, 30, 15, 50}},
        {"12:30:1550", TimeOfDay{12, 30, 15, 50}},
        {"", std::nullopt},
        {"18.30", std::nullopt},
        {" 18:30", std::nullopt},
        {"25:00", std::nullopt},
        {"24:00", std::nullopt},
        {"12:60", std::nullopt},
        {"12:30:60", std::nullopt},
        {"12:30x", std::nullopt},
        {"12:30:15x", std::nullopt},
        {":30", std::nullopt},
        {"12\0"s, std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(read_clock_time(c.text), c.expected);
    }
}

struct DateCase {
    std::string text;
    std::optional<CalendarDate> expected;
};

// A slash after the first number means month first, so 12/24/95 is accepted and 24/12/95 fails on
// month 24. Two-digit years from 80 belong to the 1900s, lower ones to the 2000s. A year counts in
// full only with exactly four digits; 195 and 19951 both shrink to 19 and give 2019. Years outside
// 1980 to 2099 are refused.
TEST(ClockText, ReadClockDate) {
    // The literal holding a zero byte is split before its 5, because "\05" would be read as one
    // octal escape.
    const DateCase cases[] = {
        {"24.12.95", CalendarDate{24, 12, 1995}},
        {"24.12.1995", CalendarDate{24, 12, 1995}},
        {"1.1.2000", CalendarDate{1, 1, 2000}},
        {"12/24/95", CalendarDate{24, 12, 1995}},
        {"12/24.1995", CalendarDate{24, 12, 1995}},
        {"241295", CalendarDate{24, 12, 1995}},
        {"24.12.79", CalendarDate{24, 12, 2079}},
        {"24.12.80", CalendarDate{24, 12, 1980}},
        {"24.12.195", CalendarDate{24, 12, 2019}},
        {"24.12.19951", CalendarDate{24, 12, 2019}},
        {"24.12", CalendarDate{24, 12, 2000}},
        {"29.02.1996", CalendarDate{29, 2, 1996}},
        {"29.02.2000", CalendarDate{29, 2, 2000}},
        {"31.12.2099", CalendarDate{31, 12, 2099}},
        {"01.01.1980", CalendarDate{1, 1, 1980}},
        {"", std::nullopt},
        {"29.02.1995", std::nullopt},
        {"31.04.1995", std::nullopt},
        {"29.02.2100", std::nullopt},
        {"01.01.1979", std::nullopt},
        {"01.01.2100", std::nullopt},
        {"00.01.1995", std::nullopt},
        {"01.13.1995", std::nullopt},
        {"24/12/95", std::nullopt},
        {"24.12.x", std::nullopt},
        {"24.12.19ab", std::nullopt},
        {" 24.12.95", std::nullopt},
        {"24.12.\0"s
         "5",
         std::nullopt},
        {"\xff\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(read_clock_date(c.text), c.expected);
    }
}

// Hundredths are not written. Two digits are a minimum width, so larger or negative numbers appear
// in full and nothing is cut off.
TEST(ClockText, WritesFieldsWithLeadingZeros) {
    EXPECT_EQ(time_text({9, 5, 0, 99}), "09:05:00");
    EXPECT_EQ(time_text({23, 59, 59, 0}), "23:59:59");
    EXPECT_EQ(date_text({1, 1, 2000}), "01.01.2000");
    EXPECT_EQ(date_text({24, 12, 1995}), "24.12.1995");
    // Out-of-range fields still give a text rather than garbage.
    EXPECT_EQ(time_text({INT_MIN, INT_MAX, -1, 0}), "-2147483648:2147483647:-1");
}

// Day and month with their dots take six bytes and the year four. Years outside 0 to 9999 become
// four question marks, which keeps the width.
TEST(ClockText, DateTextKeepsTenBytesForYearsFourDigitsCannotShow) {
    const std::pair<int, const char*> cases[] = {
        {0, "31.12.0000"},  {1, "31.12.0001"},       {9999, "31.12.9999"},    {10000, "31.12.????"},
        {-1, "31.12.????"}, {INT_MAX, "31.12.????"}, {INT_MIN, "31.12.????"},
    };
    for (const auto& [year, text] : cases) {
        SCOPED_TRACE(year);
        EXPECT_EQ(date_text({31, 12, year}), text);
    }
}

struct MonthCase {
    int month;
    int year;
    int days;
};

// Months outside 1 to 12 have 0 days. 1900 and 2100 divide by 100 but not by 400 and stay at 28,
// while 2000 gets 29. INT_MIN divides by 4 but not by 100, so it is a leap year.
TEST(ClockText, DaysInMonthFollowsTheGregorianRule) {
    const MonthCase cases[] = {
        {1, 1995, 31}, {2, 1995, 28},   {2, 1996, 29},   {2, 1900, 28},    {2, 2000, 29},
        {2, 2100, 28}, {4, 1995, 30},   {12, 1995, 31},  {0, 1995, 0},     {13, 1995, 0},
        {-1, 1995, 0}, {INT_MIN, 0, 0}, {INT_MAX, 0, 0}, {2, INT_MIN, 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        EXPECT_EQ(days_in_month(c.month, c.year), c.days);
        // Only February's length tells a leap year. The row with year 0 has 0 days for its
        // impossible month, although year 0 is a leap year by the rule.
        if (c.month == 2) {
            EXPECT_EQ(is_leap_year(c.year), c.days == 29);
        }
    }
}

}  // namespace
}  // namespace stundenring
