// Time zones as the true local times need them, apart from where their data comes from: the
// system's zone files in the native program, the browser's zone data in the page.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace stundenring {

// A zone that cannot be had; what() is the one line to report, naming the zone and saying
// whether it is missing or damaged.
struct ZoneUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A zone the data does not have at all, where other data may have it under another name.
struct ZoneMissing : ZoneUnavailable {
    using ZoneUnavailable::ZoneUnavailable;
};

// One zone's rules: the offset from UTC in force at any instant, in every year.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    virtual std::int32_t utc_offset_seconds(std::int64_t utc_seconds) const = 0;
};

// Finds zones by their IANA name ("Europe/Berlin").
class ZoneDatabase {
public:
    virtual ~ZoneDatabase() = default;
    // The named zone with its rules read in full; throws ZoneMissing when the data has no zone
    // of that name, ZoneUnavailable when it has one that cannot be used.
    virtual std::unique_ptr<const TimeZone> load(std::string_view name) const = 0;
};

}  // namespace stundenring
