// The real clock, read and, without the right to set it, left alone.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "machines/linux/system_clock.h"

namespace stundenring {
namespace {

// Drops CAP_SYS_TIME for good from this process and reports whether it is really gone.
bool drop_clock_right() {
    prctl(PR_CAPBSET_DROP, CAP_SYS_TIME, 0, 0, 0);  // needs CAP_SETPCAP; the capset below does not
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    if (syscall(SYS_capget, &header, caps) != 0) return false;
    const int word = CAP_SYS_TIME / 32;
    const unsigned bit = 1u << (CAP_SYS_TIME % 32);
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

enum ChildResult { unchanged = 0, right_still_there = 10, set_reported_success, clock_moved };

// Runs in a child: only once the right is proven gone does it try to set the clock.
[[noreturn]] void try_to_set_clock_without_right() {
    if (!drop_clock_right()) _exit(right_still_there);
    const std::time_t before = real_seconds();
    const LocalDateTime now = linux_system::local_time();
    TimeOfDay later = now.time;
    later.hour = (later.hour + 5) % 24;
    CalendarDate other = now.date;
    other.year = other.year == 2001 ? 2002 : 2001;
    if (linux_system::set_time_of_day(later) || linux_system::set_date(other)) {
        _exit(set_reported_success);
    }
    if (errno != EPERM || std::labs(real_seconds() - before) > 5) _exit(clock_moved);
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
           "12: the clock moved";
}

}  // namespace
}  // namespace stundenring
