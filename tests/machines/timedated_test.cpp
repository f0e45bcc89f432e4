// What the answers of timedated, polkit and the bus say to the user, and the time they are given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "machines/linux/timedated.h"

namespace stundenring {
namespace {

// Checks the two answers linux_system gives about setting the clock: the German reason made from a
// bus error name, and the time limit read from the environment. Both tests walk a table of inputs
// and expected results, with a trace that names the failing row. The second test changes the
// process environment as it goes, so it clears the variable at its end.
TEST(TimedatedTest, EachErrorBecomesOneShortGermanReason) {
    struct Case {
        const char* error_name;
        const char* reason;
    };
    const Case cases[] = {
        {"org.freedesktop.timedate1.AutomaticTimeSyncEnabled", "automatische Zeit (NTP) ist an"},
        {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", "keine Berechtigung"},
        {"org.freedesktop.DBus.Error.AccessDenied", "keine Berechtigung"},
        {"org.freedesktop.PolicyKit1.Error.NotAuthorized", "keine Berechtigung"},
        {"org.freedesktop.PolicyKit1.Error.Cancelled", "Abbruch"},
        {"org.freedesktop.DBus.Error.NoReply", "keine Antwort"},
        {"org.freedesktop.DBus.Error.Timeout", "keine Antwort"},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "kein Zeitdienst (systemd-timedated)"},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", "kein Zeitdienst (systemd-timedated)"},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", "kein Zeitdienst (systemd-timedated)"},
        {"org.freedesktop.systemd1.UnitMasked", "kein Zeitdienst (systemd-timedated)"},
        // Unknown ones by their last part, which a user can look up.
        {"org.freedesktop.DBus.Error.InvalidArgs", "Zeitdienst meldet InvalidArgs"},
        {"", "vom Zeitdienst abgelehnt"},
        {"org.freedesktop.DBus.Error.", "vom Zeitdienst abgelehnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_name);
        EXPECT_EQ(linux_system::timedated_refusal(c.error_name), c.reason);
    }
    // A last part of 100 characters is cut to its first 48, which keeps the reason short however
    // long the error's name is.
    const std::string long_name = "org.example." + std::string(100, 'X');
    EXPECT_EQ(linux_system::timedated_refusal(long_name),
              "Zeitdienst meldet " + std::string(48, 'X'));
}

TEST(TimedatedTest, TheUserHasTwoMinutesUnlessTheEnvironmentSaysOtherwise) {
    struct Case {
        const char* value;  // nullptr: not set
        std::int64_t limit_ns;
    };
    // Only a plain positive number of seconds counts, so 0.5 gives 500'000'000 ns. Zero, a
    // negative value, a unit, an exponent or an empty text gives the 120 s default.
    const Case cases[] = {
        {nullptr, 120'000'000'000}, {"2", 2'000'000'000},   {"0.5", 500'000'000},
        {"0", 120'000'000'000},     {"-3", 120'000'000'000}, {"2s", 120'000'000'000},
        {"", 120'000'000'000},      {"1e9", 120'000'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "(not set)" : c.value);
        // Unset and empty are separate cases, and setenv needs a real string, so the null row
        // removes the variable.
        if (c.value == nullptr) {
            unsetenv("STUNDENRING_CLOCK_SET_TIMEOUT");
        } else {
            // The 1 lets setenv replace the value the previous row left behind.
            setenv("STUNDENRING_CLOCK_SET_TIMEOUT", c.value, 1);
        }
        // The limit must be read afresh on every call, because the variable changes between rows.
        EXPECT_EQ(linux_system::clock_set_limit_ns(), c.limit_ns);
    }
    unsetenv("STUNDENRING_CLOCK_SET_TIMEOUT");
}

}  // namespace
}  // namespace stundenring
