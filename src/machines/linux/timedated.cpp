// The SetTime call to systemd-timedated over sd-bus, its answer awaited in the machine's sleep.
#include "machines/linux/timedated.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "machines/linux/system_clock.h"

namespace stundenring::linux_system {

namespace {

// Long enough to find an administrator and type a password.
constexpr double default_limit_s = 120;

constexpr std::string_view no_right = "keine Berechtigung";
constexpr std::string_view no_answer = "keine Antwort";

// The errors timedated, polkit and the bus answer with, and what each means; first match wins.
struct KnownError {
    std::string_view name;  // the D-Bus error name, or its start when it ends in "."
    std::string_view reason;
};
constexpr KnownError known_errors[] = {
    // name                                                     reason
    {"org.freedesktop.timedate1.AutomaticTimeSyncEnabled", "automatische Zeit (NTP) ist an"},
    // No polkit agent to ask (a terminal over SSH), or one that is not allowed to.
    {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", no_right},
    // Refused by polkit, also after a password dialog was closed without one.
    {"org.freedesktop.DBus.Error.AccessDenied", no_right},
    {"org.freedesktop.PolicyKit1.Error.NotAuthorized", no_right},
    {"org.freedesktop.PolicyKit1.Error.Cancelled", "Abbruch"},
    {"org.freedesktop.DBus.Error.NoReply", no_answer},
    {"org.freedesktop.DBus.Error.Timeout", no_answer},
    {"org.freedesktop.DBus.Error.TimedOut", no_answer},
    {"org.freedesktop.DBus.Error.ServiceUnknown", "kein Zeitdienst (systemd-timedated)"},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", "kein Zeitdienst (systemd-timedated)"},
    {"org.freedesktop.DBus.Error.Spawn.", "kein Zeitdienst (systemd-timedated)"},
    {"org.freedesktop.systemd1.", "kein Zeitdienst (systemd-timedated)"},
};

// An unknown error is named by its last part, which is all a user can look up.
constexpr std::size_t longest_named_error = 48;

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

struct Answer {
    bool arrived = false;
    std::string error_name;  // empty: the clock was set
};

int take_answer(sd_bus_message* reply, void* answer_place, sd_bus_error*) {
    Answer& answer = *static_cast<Answer*>(answer_place);
    answer.arrived = true;
    if (const sd_bus_error* error = sd_bus_message_get_error(reply); error != nullptr)
        answer.error_name = error->name != nullptr ? error->name : "";
    return 0;
}

}  // namespace

std::int64_t clock_set_limit_ns() {
    double seconds = default_limit_s;
    if (const char* given = std::getenv("STUNDENRING_CLOCK_SET_TIMEOUT"); given != nullptr) {
        char* end = nullptr;
        const double value = std::strtod(given, &end);
        if (end != given && *end == '\0' && value > 0 && value <= 86'400) seconds = value;
    }
    return std::llround(seconds * 1e9);
}

std::string timedated_refusal(std::string_view error_name) {
    for (const KnownError& known : known_errors) {
        const bool matches = known.name.ends_with('.') ? error_name.starts_with(known.name)
                                                       : error_name == known.name;
        if (matches) return std::string(known.reason);
    }
    std::string_view last = error_name.substr(error_name.rfind('.') + 1);
    if (last.empty()) return "vom Zeitdienst abgelehnt";
    return "Zeitdienst meldet " + std::string(last.substr(0, longest_named_error));
}

std::string set_clock_through_timedated(std::int64_t utc_us, const DescriptorWait& wait) {
    const std::int64_t limit_ns = clock_set_limit_ns();
    const std::int64_t give_up_ns = monotonic_ns() + limit_ns;
    sd_bus* opened = nullptr;
    // DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus.
    if (sd_bus_open_system(&opened) < 0) return "Systembus nicht erreichbar";
    const std::unique_ptr<sd_bus, BusUnref> bus(opened);

    sd_bus_message* created = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &created, "org.freedesktop.timedate1",
                                       "/org/freedesktop/timedate1", "org.freedesktop.timedate1",
                                       "SetTime") < 0)
        return "Systembus nicht erreichbar";
    const std::unique_ptr<sd_bus_message, MessageUnref> call(created);
    // An absolute time; interactive both in the call's argument and in its header flag, which
    // is what polkit is asked with.
    if (sd_bus_message_append(call.get(), "xbb", static_cast<std::int64_t>(utc_us), 0, 1) < 0 ||
        sd_bus_message_set_allow_interactive_authorization(call.get(), 1) < 0)
        return "Systembus nicht erreichbar";

    Answer answer;
    sd_bus_slot* pending = nullptr;
    const auto limit_us = static_cast<std::uint64_t>(limit_ns / 1000);
    if (sd_bus_call_async(bus.get(), &pending, call.get(), take_answer, &answer, limit_us) < 0)
        return "Systembus nicht erreichbar";
    const std::unique_ptr<sd_bus_slot, SlotUnref> slot(pending);

    while (!answer.arrived) {
        const int processed = sd_bus_process(bus.get(), nullptr);
        if (processed < 0) return std::string(no_answer);  // the connection broke
        if (processed > 0) continue;                       // maybe more to do at once
        const std::int64_t now_ns = monotonic_ns();
        if (now_ns >= give_up_ns) return std::string(no_answer);
        std::int64_t deadline_ns = give_up_ns;
        std::uint64_t bus_due_us = 0;  // on the monotonic clock
        if (sd_bus_get_timeout(bus.get(), &bus_due_us) >= 0 &&
            bus_due_us < static_cast<std::uint64_t>(deadline_ns / 1000))
            deadline_ns = static_cast<std::int64_t>(bus_due_us) * 1000;
        const int events = sd_bus_get_events(bus.get());
        pollfd descriptor{sd_bus_get_fd(bus.get()), static_cast<short>(std::max(events, 0)), 0};
        if (!wait({&descriptor, 1}, deadline_ns)) return "Programmende";
    }
    return answer.error_name.empty() ? std::string() : timedated_refusal(answer.error_name);
}

}  // namespace stundenring::linux_system
