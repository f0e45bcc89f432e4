// Reading and writing places files, and the old places in their form.
#include "core/places.h"

#include <algorithm>
#include <cstdio>

#include "console/cp437.h"
#include "core/city_table.h"

namespace stundenring {

namespace {

// The UTF-8 form of U+FEFF, which some editors put before the first line.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
constexpr std::size_t label_width = 20;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The result still points into the caller's characters; text of blanks alone comes back empty.
std::string_view trimmed_left(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view trimmed_right(std::string_view text) {
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A zone's name as the zone files spell them ("America/Port-au-Prince", "Etc/GMT+5"): words of
// letters, digits and "_-+", joined by "/". It can name no file outside the zone directory.
bool is_zone_name(std::string_view name) {
    // True at the start and after each "/", where only a letter may follow. That refuses
    // "/Berlin", "Etc//GMT" and "Etc/5", and the last test refuses "Europe/" and the empty name.
    bool word_begins = true;
    for (const char c : name) {
        if (c == '/') {
            if (word_begins) return false;
            word_begins = true;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool other = (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+';
        if (!letter && !(other && !word_begins)) return false;
        word_begins = false;
    }
    return !word_begins;
}

std::string code_point_name(char32_t c) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
    return name;
}

// The label in CP437 filled with dots, or what is wrong with it.
std::optional<std::string> cp437_label(std::string_view utf8, std::string& fault) {
    std::string label;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char next = decode_utf8(utf8, i);
        i += next.length;
        const char32_t c = *next.code_point;  // the whole file was checked to be UTF-8
        const std::optional<std::uint8_t> byte = unicode_to_cp437(c);
        // A tab or CR inside the label gets this far, because the check of the whole file lets
        // both through.
        if (c < 0x20) {
            fault = "a control character (" + code_point_name(c) + ") in the label";
        } else if (!byte) {
            std::string shown;
            append_utf8(shown, c);
            fault = "the label has '" + shown + "' (" + code_point_name(c) +
                    "), which the screen cannot show";
        } else {
            // One byte for each character, so the length test below counts characters and not
            // UTF-8 bytes: "Zürich" counts 6, though it takes 7 bytes in the file.
            label += static_cast<char>(*byte);
            continue;
        }
        return std::nullopt;
    }
    // This must come before the resize, which would silently cut a longer label to 20.
    if (label.size() > longest_label) {
        fault = "the label is " + std::to_string(label.size()) + " characters long, at most " +
                std::to_string(longest_label) + " fit";
        return std::nullopt;
    }
    label.resize(label_width, '.');
    return label;
}

// The line of the first byte that is not UTF-8 text, or 0. Of the control characters, text
// holds tabs and line ends.
int first_line_not_text(std::string_view bytes) {
    // Only LF moves the count on, as in read_places, so both report the same line numbers.
    int line = 1;
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Char next = decode_utf8(bytes, i);
        if (!next.code_point) return line;
        const char32_t c = *next.code_point;
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return line;
        if (c == '\n') ++line;
        i += next.length;
    }
    return 0;
}

// Changes ASCII letters only, whatever the locale.
std::string lower_case(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The fewest single-character insertions, deletions and replacements that turn a into b: "chikago"
// to "chicago" is 1. One row of the table is enough: after round i, row[j] is the distance from
// a's first i characters to b's first j.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, since the next column needs it as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<Place> old_places() {
    std::vector<Place> places;
    for (const CityEntry& city : city_table)
        places.push_back({std::string(city.label), std::string(city.zone), city.hour_offset});
    return places;
}

std::string places_file_text(std::span<const Place> places) {
    std::string text =
        "# stundenring places: a zone, blanks, a label of at most 19 characters; "
        "at most 22 lines.\n";
    for (const Place& place : places) {
        // The filling dots come off. A label's own last dot goes with them, but read_places fills
        // it in again, so the stored 20 characters come out the same.
        const std::string_view label =
            std::string_view(place.label).substr(0, place.label.find_last_not_of('.') + 1);
        text += place.zone;
        constexpr std::size_t label_column = 22;  // the labels in a column of their own
        // "Europe/Berlin" has 13 characters and gets 9 blanks; a zone of 20 or more gets 2, so
        // that zone and label stay apart.
        text.append(place.zone.size() + 2 < label_column ? label_column - place.zone.size() : 2,
                    ' ');
        text += cp437_to_utf8(label) + '\n';
    }
    return text;
}

PlacesReading read_places(std::string_view bytes, const ZoneDatabase& zones) {
    PlacesReading reading;
    // Returns a copy of the reading with the fault set and the places read so far still in it.
    const auto fault = [&](int line, std::string what, std::string zone = {}) {
        reading.fault = PlacesFault{line, std::move(what), std::move(zone)};
        return reading;
    };
    // The whole file is checked before any line is read, so a bad byte far down is reported ahead
    // of an earlier line's fault. cp437_label relies on this when it takes each code point
    // unchecked.
    if (const int line = first_line_not_text(bytes); line > 0) return fault(line, "not UTF-8 text");
    if (bytes.starts_with(byte_order_mark)) bytes.remove_prefix(byte_order_mark.size());
    int line = 0;
    while (!bytes.empty()) {
        // Blank and comment lines count too, so the number is the one an editor shows.
        ++line;
        // A last line without LF ends at the end of the bytes; the min below then keeps
        // remove_prefix within them.
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        std::string_view text = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
        // Must go before the trimming, which does not take CR for a blank: a blank line ending in
        // CR LF would otherwise be read as a zone.
        if (text.ends_with('\r')) text.remove_suffix(1);
        text = trimmed_right(trimmed_left(text));
        if (text.empty() || text.front() == '#') continue;
        // With no blank in the line the zone takes all of it, and the label comes out empty and is
        // refused below.
        const std::size_t zone_end = std::min(text.find_first_of(" \t"), text.size());
        const std::string zone(text.substr(0, zone_end));
        const std::string_view label = trimmed_left(text.substr(zone_end));
        // Checked before the load, so that only names of this form reach the database.
        if (!is_zone_name(zone)) return fault(line, "no time zone at the start of the line");
        if (label.empty()) return fault(line, "a time zone without a label");
        // Tested only at a line that would add a place, so comments and blank lines may still
        // follow the last one.
        if (reading.places.size() == most_places)
            return fault(line, "more than " + std::to_string(most_places) + " places");
        std::string label_fault;
        const std::optional<std::string> shown = cp437_label(label, label_fault);
        if (!shown) return fault(line, label_fault);
        // The loaded zone is dropped; the call only finds out whether it can be had. Exceptions
        // other than ZoneUnavailable pass on to the caller.
        try {
            zones.load(zone);
        } catch (const ZoneUnavailable& unavailable) {
            // The only fault that carries the zone, which tells a caller that the name was well
            // formed but could not be loaded.
            return fault(line, unavailable.what(), zone);
        }
        reading.places.push_back({*shown, zone, 0});
    }
    if (reading.places.empty()) return fault(0, "no places in it");
    return reading;
}

std::vector<std::string> nearest_zone_names(std::string_view name,
                                            std::span<const std::string> known) {
    const std::string typed = lower_case(name);
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string& candidate : known) {
        const std::string lower = lower_case(candidate);
        // "Chikago" is as near to "America/Chicago" as to "Chicago".
        const std::size_t city = lower.find_last_of('/') + 1;
        // A name without "/" gives city 0, as npos + 1 wraps round, and both distances are then
        // the same.
        const std::size_t distance =
            std::min(edit_distance(typed, lower), edit_distance(typed, lower.substr(city)));
        // Short names may differ by 2, longer ones by a quarter of what was typed: 7 characters
        // allow 2, 15 allow 3.
        if (distance <= std::max<std::size_t>(2, typed.size() / 4))
            scored.emplace_back(distance, candidate);
    }
    // Pairs sort by distance first, then by name, so equally near names come in a fixed order.
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> nearest;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, scored.size()); ++i)
        nearest.push_back(scored[i].second);
    return nearest;
}

}  // namespace stundenring
