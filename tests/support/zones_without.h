// The system's zones with some names taken away or damaged, as data built without the links, or
// a broken installation, would have them.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/zones.h"
#include "machines/linux/system_zones.h"

namespace stundenring::testing {

class ZonesWithout final : public ZoneDatabase {
public:
    explicit ZonesWithout(std::vector<std::string_view> missing,
                          std::vector<std::string_view> damaged = {})
        : missing_(std::move(missing)), damaged_(std::move(damaged)) {}

    std::unique_ptr<const TimeZone> load(std::string_view name) const override {
        if (std::ranges::find(missing_, name) != missing_.end())
            throw ZoneMissing(std::string(name) + " is missing");
        if (std::ranges::find(damaged_, name) != damaged_.end())
            throw ZoneUnavailable(std::string(name) + " is damaged");
        return system_.load(name);
    }

private:
    std::vector<std::string_view> missing_;
    std::vector<std::string_view> damaged_;
    linux_system::SystemZones system_ = linux_system::SystemZones::from_environment();
};

}  // namespace stundenring::testing
