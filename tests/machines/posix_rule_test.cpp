// The rule at a zone file's end: the offsets it gives at instants worked out by hand, and the
// texts that are no rule.
#include "machines/linux/posix_rule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

namespace stundenring::linux_system {
namespace {

std::int64_t utc(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_seconds instant = sys_days{std::chrono::year{year} / month / day} + hours{hour} +
                                minutes{minute} + seconds{second};
    return instant.time_since_epoch().count();
}

constexpr int hours = 3600;

TEST(PosixRuleTest, GivesTheOffsetsOfItsSummerAndStandardTime) {
    struct Case {
        std::string_view rule;
        std::int64_t utc;
        std::int64_t offset;
    };
    // Europe: the last Sundays of March and October at 01:00 UTC. Sydney: the first Sundays of
    // October and April at 02:00 standard time. New York: the second Sunday of March and the
    // first of November at 02:00 local. Nuuk: changes before midnight, -1:00 and 0:00 local.
    // A summer all year ends as the next year's begins. J counts no 29 February, n does.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2026, 1, 15, 12, 0, 0), 1 * hours},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2026, 3, 29, 0, 59, 59), 1 * hours},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2026, 3, 29, 1, 0, 0), 2 * hours},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2026, 10, 25, 0, 59, 59), 2 * hours},
        {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2026, 10, 25, 1, 0, 0), 1 * hours},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 1, 15, 12, 0, 0), 11 * hours},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 4, 4, 15, 59, 59), 11 * hours},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 4, 4, 16, 0, 0), 10 * hours},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 10, 3, 15, 59, 59), 10 * hours},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", utc(2026, 10, 3, 16, 0, 0), 11 * hours},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 6, 59, 59), -5 * hours},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 3, 8, 7, 0, 0), -4 * hours},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 11, 1, 5, 59, 59), -4 * hours},
        {"EST5EDT,M3.2.0,M11.1.0", utc(2026, 11, 1, 6, 0, 0), -5 * hours},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 3, 29, 0, 59, 59), -2 * hours},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 3, 29, 1, 0, 0), -1 * hours},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 10, 25, 0, 59, 59), -1 * hours},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", utc(2026, 10, 25, 1, 0, 0), -2 * hours},
        {"EST5EDT,0/0,J365/25", utc(2026, 1, 1, 4, 59, 59), -4 * hours},
        {"EST5EDT,0/0,J365/25", utc(2026, 1, 1, 5, 0, 0), -4 * hours},
        {"EST5EDT,0/0,J365/25", utc(2026, 7, 1, 0, 0, 0), -4 * hours},
        {"XST0XDT,J60/0,J300/0", utc(2028, 2, 29, 23, 59, 59), 0},
        {"XST0XDT,J60/0,J300/0", utc(2028, 3, 1, 0, 0, 0), 1 * hours},
        {"XST0XDT,59/0,300/0", utc(2028, 2, 28, 23, 59, 59), 0},
        {"XST0XDT,59/0,300/0", utc(2028, 2, 29, 0, 0, 0), 1 * hours},
        {"XST0XDT-3,M3.5.0/-167,M10.5.0/167", utc(2026, 3, 22, 0, 59, 59), 0},
        {"XST0XDT-3,M3.5.0/-167,M10.5.0/167", utc(2026, 3, 22, 1, 0, 0), 3 * hours},
        {"<+13>-13", utc(2026, 7, 15, 12, 0, 0), 13 * hours},
        {"<+0330>-3:30", utc(2026, 7, 15, 12, 0, 0), 3 * hours + 1800},
        {"LMT-0:53:28", utc(1890, 7, 15, 12, 0, 0), 3208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " at " + std::to_string(c.utc));
        const std::optional<PosixRule> rule = read_posix_rule(c.rule);
        ASSERT_TRUE(rule.has_value());
        EXPECT_EQ(offset_by_rule(*rule, c.utc), c.offset);
    }
}

TEST(PosixRuleTest, ATextThatIsNoRuleIsRefused) {
    const std::string_view texts[] = {
        "",
        "CET",
        "-1",
        "CET-1 ",
        "<+01-1",
        "CET-25",
        "CET-1CEST",
        "CET-1CEST,M3.5.0",
        "CET-1CEST,M3.5.0,",
        "CET-1CEST,M13.5.0,M10.5.0",
        "CET-1CEST,M0.5.0,M10.5.0",
        "CET-1CEST,M3.6.0,M10.5.0",
        "CET-1CEST,M3.0.0,M10.5.0",
        "CET-1CEST,M3.5.7,M10.5.0",
        "CET-1CEST,M3.5,M10.5.0",
        "CET-1CEST,J0,J365",
        "CET-1CEST,366,1",
        "CET-1CEST,M3.5.0,M10.5.0/168",
        "CET-1CEST,M3.5.0,M10.5.0/3:60",
        "CET-1CEST,M3.5.0,M10.5.0,M11.1.0",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_posix_rule(text).has_value());
    }
}

}  // namespace
}  // namespace stundenring::linux_system
