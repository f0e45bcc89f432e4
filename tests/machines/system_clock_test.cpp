// The real clock, read and, without the right to set it, left alone.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "machines/linux/system_clock.h"

namespace stundenring {
namespace {

// Drops CAP_SYS_TIME for good from this process and reports whether it is really gone.
bool drop_clock_right() {
    prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);  // needs CAP_SETPCAP; the capset below does not
    // Version 3 of the capability interface passes 64 bits as two 32-bit words, hence the arrays
    // of two. The 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) != 0) return false;
    // CAP_SYS_TIME is 25, so this picks word 0 and bit 25.
    const int word = CAP_SYS_TIME / 32;
    const unsigned bit = 1u << (CAP_SYS_TIME % 32);
    // Only this bit is cleared in the sets just read, so the other capabilities stay. It has to
    // leave the permitted set too, or the process could raise it again.
    caps[word].effective &= ~bit;
    caps[word].permitted &= ~bit;
    caps[word].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, caps) != 0) return false;
    __user_cap_data_struct check[2]{};
    if (syscall(SYS_capget, &header, check) != 0) return false;
    return (check[word].effective & bit) == 0 && (check[word].permitted & bit) == 0;
}

std::time_t real_seconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

enum ChildResult {
    unchanged = 0,
    right_still_there = 10,
    set_reported_success,
    clock_moved,
    other_reason
};

// Runs in a child: only once the right is proven gone does it try to set the clock, and then
// the way to timedated leads to no bus at all, never to this machine's.
[[noreturn]] void try_to_set_clock_without_right() {
    if (!drop_clock_right()) _exit(right_still_there);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/dev/null/no-system-bus", 1);
    const std::time_t before = real_seconds();
    const LocalDateTime now = linux_system::local_time();
    TimeOfDay later = now.time;
    later.hour = (later.hour + 5) % 24;
    CalendarDate other = now.date;
    other.year = other.year == 2001 ? 2002 : 2001;
    // Without a bus there is nothing to wait for.
    const linux_system::DescriptorWait no_wait = [](std::span<pollfd>, std::int64_t) {
        return false;
    };
    const std::string time_refusal = linux_system::set_time_of_day(later, no_wait);
    const std::string date_refusal = linux_system::set_date(other, no_wait);
    if (time_refusal.empty() || date_refusal.empty()) _exit(set_reported_success);
    if (std::labs(real_seconds() - before) > 5) _exit(clock_moved);
    if (time_refusal != "Systembus nicht erreichbar" || date_refusal != time_refusal)
        _exit(other_reason);
    _exit(unchanged);
}

TEST(SystemClockTest, ReadsTheLocalTimeWithHundredths) {
    const LocalDateTime now = linux_system::local_time();
    EXPECT_GE(now.date.year, 2000);
    EXPECT_TRUE(now.date.month >= 1 && now.date.month <= 12);
    EXPECT_TRUE(now.time.hour >= 0 && now.time.hour <= 23);
    EXPECT_TRUE(now.time.hundredths >= 0 && now.time.hundredths <= 99);
    const std::int64_t t0 = linux_system::monotonic_ns();
    EXPECT_GE(linux_system::monotonic_ns(), t0);

    // Readings within one second are that second's reading, whatever was read before it.
    for (int tries = 0; tries < 3; ++tries) {
        // The second is noted before the readings and compared after them. If it is unchanged, all
        // the readings fall within it and must agree once their hundredths are cleared, as the
        // reference is made with 0 nanoseconds.
        const std::time_t second = real_seconds();
        LocalDateTime first = linux_system::local_time();
        LocalDateTime again = linux_system::local_time();
        LocalDateTime zone = linux_system::local_time_at(second, 0);
        if (real_seconds() != second) continue;  // a second began meanwhile: once more
        first.time.hundredths = again.time.hundredths = 0;
        EXPECT_EQ(first, zone);
        EXPECT_EQ(again, zone);
        break;
    }
}

// Sets TZ for as long as it lives.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string because the setenv below may invalidate the
        // pointer from getenv.
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        // The C library may keep the zone it last worked out, so tzset follows each change of TZ,
        // here and in the destructor.
        tzset();
    }
    ~TimeZone() {
        // An empty saved_ means that TZ was not set at all, which is not the same as set to an
        // empty string, so it is removed again.
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(SystemClockTest, ReadsEveryMomentATimeTHoldsWithoutOverflow) {
    constexpr int int_max = std::numeric_limits<int>::max();
    constexpr int int_min = std::numeric_limits<int>::min();
    constexpr std::int64_t far_future = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t far_past = std::numeric_limits<std::int64_t>::min();
    // The Central European rule as a POSIX zone, so no zone file is needed.
    constexpr const char* berlin = "CET-1CEST,M3.5.0,M10.5.0/3";
    struct Case {
        const char* zone;
        std::int64_t seconds;
        LocalDateTime expected;
        const char* what;
    };
    // Years that do not fit an int are held at its limits, while day, month and time stay exact.
    // An int tm_year counts from 1900 and so reaches 2147483647 + 1900 = 2147485547, already
    // beyond int_max. The 50 hundredths come from the 500'000'000 nanoseconds passed below, and
    // the last field in Berlin's cases is the offset from UTC in seconds.
    const Case cases[] = {
        {"UTC", 0, {{1, 1, 1970}, {0, 0, 0, 50}}, "the epoch"},
        {"UTC", 253'402'300'799, {{31, 12, 9999}, {23, 59, 59, 50}}, "the last second of 9999"},
        {"UTC", 253'402'300'800, {{1, 1, 10000}, {0, 0, 0, 50}}, "the first of 10000"},
        {"UTC", -62'135'596'800, {{1, 1, 1}, {0, 0, 0, 50}}, "the first second of year 1"},
        {"UTC", -62'135'596'801, {{31, 12, 0}, {23, 59, 59, 50}}, "the last of year 0"},
        {"UTC", -62'167'219'201, {{31, 12, -1}, {23, 59, 59, 50}}, "the last of year -1"},
        {"UTC",
         67'768'036'191'676'799,
         {{31, 12, int_max}, {23, 59, 59, 50}},
         "the last second of the last year of an int tm_year (2147485547)"},
        {"UTC",
         67'768'036'191'676'800,
         {{1, 1, int_max}, {0, 0, 0, 50}},
         "the first second beyond it (2147485548)"},
        {"UTC",
         -67'768'040'609'740'800,
         {{1, 1, -2'147'481'748}, {0, 0, 0, 50}},
         "the first second of the first year of an int tm_year"},
        {"UTC",
         -67'768'040'609'740'801,
         {{31, 12, -2'147'481'749}, {23, 59, 59, 50}},
         "the last second before it"},
        {"UTC", far_future, {{4, 12, int_max}, {15, 30, 7, 50}}, "the largest time_t"},
        {"UTC", far_past, {{27, 1, int_min}, {8, 29, 52, 50}}, "the smallest time_t"},
        {berlin,
         253'402'300'800 - 3600,
         {{1, 1, 10000}, {0, 0, 0, 50}, 3600},
         "Berlin's first of 10000"},
        {berlin,
         67'768'036'191'676'800 - 3600,
         {{1, 1, int_max}, {0, 0, 0, 50}, 3600},
         "Berlin's first second beyond an int tm_year, in winter time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass of the loop, so TZ is restored before the next case sets its own.
        const TimeZone zone(c.zone);
        EXPECT_EQ(linux_system::local_time_at(c.seconds, 500'000'000), c.expected);
    }
}

TEST(SystemClockTest, SettingWithoutTheRightLeavesTheClockUnchanged) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) try_to_set_clock_without_right();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), unchanged)
        << "10: the right could not be dropped, so no set was tried; 11: a set succeeded; "
           "12: the clock moved; 13: not refused for the missing bus";
}

// A set of the clock cannot be tried here, which would move this machine's clock: only that
// the watch is armed and stays quiet while nobody sets it.
TEST(SystemClockTest, TheClockStepWatchIsQuietWhileTheClockIsNotSet) {
    linux_system::ClockStepWatch watch;
    // poll ignores a negative descriptor and would time out with 0, so without this check a watch
    // that failed to open would pass as a quiet one.
    ASSERT_GE(watch.descriptor(), 0);
    pollfd watched{watch.descriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&watched, 1, 20), 0);
    EXPECT_FALSE(watch.take_step());
}

}  // namespace
}  // namespace stundenring
