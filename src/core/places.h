// The places the overview shows: the old 22 by default, or the user's own from a places file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/zones.h"

namespace stundenring {

struct Place {
    std::string label;    // 20 CP437 characters, filled with dots
    std::string zone;     // the IANA zone of its true local time
    int hour_offset = 0;  // from MEZ, for an own time that is no time of day; own places have 0
    bool operator==(const Place&) const = default;
};

// The overview has one row for each of these; own places fill them from the first.
inline constexpr int most_places = 22;
inline constexpr std::size_t longest_label = 19;  // so that at least one dot leads to the time

// The city table's places with their zones, in screen order.
std::vector<Place> old_places();

// The places in the form of a places file: a comment, then "zone  label" a line.
std::string places_file_text(std::span<const Place> places);

// What is wrong with a places file: the line (from 1; 0 for the file as a whole), what, and
// the zone when it is one that could not be had.
struct PlacesFault {
    int line = 0;
    std::string what = {};
    std::string zone = {};
    bool operator==(const PlacesFault&) const = default;
};

struct PlacesReading {
    std::vector<Place> places;
    std::optional<PlacesFault> fault;  // then `places` holds those read before it
};

// The places of a places file's bytes: UTF-8 text, a place a line as its zone, blanks or tabs
// and its label; "#" after any blanks begins a comment line; blank lines, a BOM, CR before LF
// and blanks at a line's end are ignored. Each zone is loaded from `zones`, so that a file is
// taken whole or not at all.
PlacesReading read_places(std::string_view bytes, const ZoneDatabase& zones);

// Up to three of `known` closest to `name` as typed, for a zone that is not there; none when
// nothing is close.
std::vector<std::string> nearest_zone_names(std::string_view name,
                                            std::span<const std::string> known);

}  // namespace stundenring
