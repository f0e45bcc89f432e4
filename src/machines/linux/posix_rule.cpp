// Reading the rule at a zone file's end and working out the offsets it gives.
#include "machines/linux/posix_rule.h"

#include <algorithm>
#include <vector>

namespace stundenring::linux_system {

namespace {

// Parses a time zone rule from its text and computes from it the offset that holds at an instant.
// The take functions each cut what they recognise off the front of the view they are given, so
// read_posix_rule calls them in the order of the text and gives up on the whole rule at the first
// failure. For an offset, the parsed changes become calendar days in day_of, then UTC instants in
// changes_in, and offset_by_rule picks the latest one not after the instant asked for. Nothing is
// kept between calls.
bool take(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
    return true;
}

// Decimal digits up to `last`.
std::optional<int> take_number(std::string_view& text, int last) {
    std::size_t digits = 0;
    int value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        value = value * 10 + (text[digits] - '0');
        // Checked at each digit, so a long run of digits stops here before `value` can overflow.
        // The text is shortened only on success, and leading zeros are accepted.
        if (value > last) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// An abbreviation: letters, or any characters between '<' and '>'.
bool take_name(std::string_view& text) {
    // The name itself is dropped, since only the offsets matter. The bracketed form allows signs
    // and digits: "<+03>-3" leaves "-3" for the offset.
    if (take(text, '<')) {
        const std::size_t end = text.find('>');
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 1);
        return true;
    }
    std::size_t letters = 0;
    while (letters < text.size() && ((text[letters] >= 'A' && text[letters] <= 'Z') ||
                                     (text[letters] >= 'a' && text[letters] <= 'z')))
        ++letters;
    text.remove_prefix(letters);
    return letters > 0;
}

// [+-]h[:mm[:ss]] in seconds, with at most `last_hour` hours.
std::optional<std::int64_t> take_time(std::string_view& text, int last_hour) {
    // The sign covers the whole time, not just the hours, so it is kept aside and applied at the
    // end: "-1:30" gives -(3600 + 1800) = -5400.
    const bool negative = take(text, '-');
    if (!negative) take(text, '+');
    const std::optional<int> hours = take_number(text, last_hour);
    if (!hours) return std::nullopt;
    std::int64_t seconds = *hours * 3600;
    // Minutes, then seconds, each optional; the first missing colon ends the time. A colon without
    // a number from 0 to 59 behind it fails the whole time.
    for (const int unit : {60, 1}) {
        if (!take(text, ':')) break;
        const std::optional<int> part = take_number(text, 59);
        if (!part) return std::nullopt;
        seconds += *part * unit;
    }
    return negative ? -seconds : seconds;
}

// Jn, n or Mm.w.d, then /time; zic writes times from -167 to 167 hours.
std::optional<PosixRule::Change> take_change(std::string_view& text) {
    PosixRule::Change change;
    std::optional<int> number;
    if (take(text, 'M')) {
        const std::optional<int> month = take_number(text, 12);
        const std::optional<int> week =
            month && take(text, '.') ? take_number(text, 5) : std::nullopt;
        number = week && take(text, '.') ? take_number(text, 6) : std::nullopt;
        // A failure in the month or week carries through to `number`, so testing that alone makes
        // the other two safe to read. take_number lets 0 through, which is valid for a weekday but
        // not for a month or a week.
        if (!number || *month == 0 || *week == 0) return std::nullopt;
        change.month = *month;
        change.week = *week;
    } else {
        change.form = take(text, 'J') ? 'J' : 'n';
        number = take_number(text, 365);
        if (!number || (change.form == 'J' && *number == 0)) return std::nullopt;
    }
    change.day = *number;
    // Without a "/time" the change keeps its default of 02:00.
    if (take(text, '/')) {
        const std::optional<std::int64_t> seconds = take_time(text, 167);
        if (!seconds) return std::nullopt;
        change.seconds = *seconds;
    }
    return change;
}

std::chrono::sys_days day_of(const PosixRule::Change& change, std::chrono::year year) {
    using namespace std::chrono;
    const sys_days first = year / January / 1;
    switch (change.form) {
        case 'J':
            // Day 60 is 1 March in every year: 59 days after 1 January in a common year, 60 in a
            // leap year. Days up to 59 lie before 29 February and need no correction.
            return first + days{change.day - 1 + (year.is_leap() && change.day >= 60 ? 1 : 0)};
        case 'n':
            // Counts from 0 and includes 29 February, so day 59 is 29 February in a leap year and
            // 1 March in others.
            return first + days{change.day};
        default: {
            const month month{static_cast<unsigned>(change.month)};
            const weekday weekday{static_cast<unsigned>(change.day)};
            // Week 5 means the last such weekday, which may be only the fourth; indexing with 5
            // would then run into the next month. Weeks 1 to 4 exist in every month.
            if (change.week == 5) return year / month / weekday[last];
            return year / month / weekday[static_cast<unsigned>(change.week)];
        }
    }
}

}  // namespace

std::optional<PosixRule> read_posix_rule(std::string_view text) {
    PosixRule rule;
    const std::optional<std::int64_t> standard =
        take_name(text) ? take_time(text, 24) : std::nullopt;
    if (!standard) return std::nullopt;
    // "CET-1" reads as -3600 and becomes 3600 east of UTC.
    rule.standard = -*standard;  // the rule counts west of UTC
    if (text.empty()) return rule;
    if (!take_name(text)) return std::nullopt;
    // Summer time is one hour ahead unless the text gives an offset of its own; anything but a
    // comma after the second name has to be that offset.
    rule.summer = rule.standard + 3600;
    if (!text.empty() && text.front() != ',') {
        const std::optional<std::int64_t> summer = take_time(text, 24);
        if (!summer) return std::nullopt;
        rule.summer = -*summer;
    }
    const std::optional<PosixRule::Change> begins =
        take(text, ',') ? take_change(text) : std::nullopt;
    const std::optional<PosixRule::Change> ends =
        begins && take(text, ',') ? take_change(text) : std::nullopt;
    // Both changes are required once a summer name is there, and text left over after them makes
    // the rule invalid.
    if (!ends || !text.empty()) return std::nullopt;
    rule.begins = *begins;
    rule.ends = *ends;
    return rule;
}

std::chrono::year utc_year(std::int64_t utc) {
    using namespace std::chrono;
    // floor rounds towards the past, so -1 falls on 31 December 1969; rounding towards zero would
    // give 1970.
    return year_month_day{floor<days>(sys_seconds{seconds{utc}})}.year();
}

std::array<std::pair<std::int64_t, std::int64_t>, 2> changes_in(const PosixRule& rule,
                                                                std::chrono::year year) {
    // Each change is written in the local time in force just before it, hence standard time for
    // the beginning and summer time for the end. With "CET-1CEST,M3.5.0,M10.5.0/3" in 2024, 31
    // March 02:00 less one hour and 27 October 03:00 less two hours both give 01:00 UTC.
    const auto instant = [&](const PosixRule::Change& change, std::int64_t offset) {
        return std::chrono::sys_seconds{day_of(change, year)}.time_since_epoch().count() +
               change.seconds - offset;
    };
    // Needs a rule with summer time, as `summer` is read unchecked. The pair is not always in
    // order of time: south of the equator summer ends earlier in the year than it begins.
    return {{{instant(rule.begins, rule.standard), *rule.summer},
             {instant(rule.ends, *rule.summer), rule.standard}}};
}

std::int64_t offset_by_rule(const PosixRule& rule, std::int64_t utc) {
    if (!rule.summer) return rule.standard;
    // The changes of the year and those either side, in order; of two at the same instant (a
    // summer all year ends as the next begins) the later year's holds.
    const std::chrono::year year = utc_year(utc);
    // One year's changes are not enough: in January the last change of the year before still
    // holds, and offsets or times of up to 167 hours can push a change across the turn of the
    // year.
    std::vector<std::pair<std::int64_t, std::int64_t>> changes;
    for (const std::chrono::year around :
         {year - std::chrono::years{1}, year, year + std::chrono::years{1}}) {
        for (const auto& change : changes_in(rule, around))
            changes.push_back(change);
    }
    // Only the instants are compared, so the sort must be stable to keep equal ones in order of
    // year. With "EST5EDT,0/0,J365/25" summer's end and the next beginning both fall on 1 January
    // 05:00 UTC, and the beginning has to stay last.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::int64_t offset = rule.standard;
    for (const auto& [at, after] : changes) {
        // A change counts from its own second on: in the 2024 example 1711846800 already gives
        // 7200, one second earlier still 3600.
        if (at <= utc) offset = after;
    }
    return offset;
}

}  // namespace stundenring::linux_system
