// The user's places file: where it is, and reading it whole before anything is shown.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/places.h"
#include "core/zones.h"

namespace stundenring {

// A places file that cannot be used; what() is the one line to report: the file, the line
// where there is one, and what is wrong.
struct PlacesUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The places file of a run: `given` (--places) when there is one, else
// $XDG_CONFIG_HOME/stundenring/places (~/.config/stundenring/places when XDG_CONFIG_HOME is
// unset, empty or relative) when something is there; nothing for the old places.
std::optional<std::filesystem::path> places_file_path(
    const std::optional<std::filesystem::path>& given);

// The places of the file at `path`, each zone loaded from `zones`; a zone not there is named
// with the nearest of `zone_directory`'s. Throws PlacesUnavailable.
std::vector<Place> read_places_file(const std::filesystem::path& path, const ZoneDatabase& zones,
                                    const std::filesystem::path& zone_directory);

// The zone names in a zone directory ("Europe/Berlin"), without its posix/ and right/ copies
// and its tables.
std::vector<std::string> zone_names(const std::filesystem::path& zone_directory);

}  // namespace stundenring
