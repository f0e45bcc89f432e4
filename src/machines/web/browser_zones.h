// Zones from the browser's own zone data (Intl), so that the page downloads no zone files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/zones.h"

namespace stundenring::web {

class BrowserZoneDatabase final : public ZoneDatabase {
public:
    // Throws ZoneMissing for a name the browser does not know, or when it has no zones.
    std::unique_ptr<const TimeZone> load(std::string_view name) const override;
};

// The device's own local time, as the browser's Date keeps it; there with or without Intl.
std::unique_ptr<const TimeZone> device_zone();

// Whether the browser can tell the time in a named zone at all.
bool browser_has_zones();

// The visitor's zone as the browser names it ("America/New_York"); nothing when it names none.
std::optional<std::string> visitor_zone_name();

}  // namespace stundenring::web
