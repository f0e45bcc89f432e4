// The rule a zone file gives for the years after its list of changes, and the offsets it gives.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace stundenring::linux_system {

// A rule in the POSIX form with zic's extensions ("CET-1CEST,M3.5.0,M10.5.0/3"): the offsets
// east of UTC in seconds, and when summer time begins and ends, if it does.
struct PosixRule {
    // A day of the year and a local time of day on it, which may be negative or past midnight.
    struct Change {
        // 'J': day 1 to 365, 29 February not counted; 'n': day 0 to 365; 'M': a weekday of a
        // month's first to fourth week, or of its last (week 5).
        char form = 'M';
        int day = 0;  // the day's number, or for 'M' its weekday (0 for Sunday)
        int month = 0;
        int week = 0;
        std::int64_t seconds = 2 * 3600;
    };
    std::int64_t standard = 0;
    std::optional<std::int64_t> summer;
    Change begins;
    Change ends;
};

// The rule a text gives; nothing when it is none, or gives summer time without saying when
// (zic always says).
std::optional<PosixRule> read_posix_rule(std::string_view text);

// The year of UTC's calendar an instant falls in.
std::chrono::year utc_year(std::int64_t utc);

// The instants a rule with summer time changes the offset in a year, in seconds since
// 1970-01-01 00:00 UTC, each with the offset it changes to: summer's beginning, then its end.
std::array<std::pair<std::int64_t, std::int64_t>, 2> changes_in(const PosixRule& rule,
                                                                std::chrono::year year);

// The offset east of UTC the rule gives at an instant.
std::int64_t offset_by_rule(const PosixRule& rule, std::int64_t utc);

}  // namespace stundenring::linux_system
