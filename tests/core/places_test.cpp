// Places files: every rule of their form, good files and bad, and the old places written in it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/places.h"

namespace stundenring {

// Places as a failure shows them.
void PrintTo(const Place& place, std::ostream* out) {
    *out << "{" << place.zone << ", \"" << place.label << "\", " << place.hour_offset << "}";
}

namespace {

// Offset 0 at every instant. The tests with it compare zone names and never a time, so it only has
// to be a zone that loads.
class UtcZone final : public TimeZone {
public:
    std::int32_t utc_offset_seconds(std::int64_t) const override { return 0; }
};

// A few zones by name; any other is missing, with the words of the system's database.
class KnownZones final : public ZoneDatabase {
public:
    std::unique_ptr<const TimeZone> load(std::string_view name) const override {
        // The set's comparison takes only std::string, so the view is copied before the lookup. A
        // name outside the set must throw, since read_places turns that into a fault with the
        // exception's words.
        if (!names_.contains(std::string(name)))
            throw ZoneUnavailable("time zone " + std::string(name) + " is missing");
        return std::make_unique<UtcZone>();
    }

private:
    // Holds the names the good files use. America/Chikago must stay out of it, as the unknown zone
    // case relies on its being missing.
    std::set<std::string> names_ = {
        "America/Chicago", "Europe/Berlin",         "Asia/Kolkata", "Asia/Tokyo", "UTC",
        "Etc/GMT+5",       "America/Port-au-Prince"};
};

// Ends the last line with a line end too, so count is exactly the number of lines in the file.
std::string lines(int count, std::string_view line) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(line) + "\n";
    return text;
}

// Reads each file against KnownZones. An empty fault.what marks a file as good, and then the
// places are compared; otherwise the fault's line, words and zone are.
TEST(PlacesTest, ReadsGoodFilesAndNamesTheLineAndTheFaultOfBadOnes) {
    struct Case {
        const char* what;
        // A std::string and not a char pointer, because two of the files hold NUL bytes and give
        // their length: UTF-16 with 6 bytes, and the NUL case with 6 + 6 + 7 = 19.
        std::string bytes;
        std::vector<Place> places;  // when good
        PlacesFault fault;          // when bad: its what is the start of the one told
    };
    // Takes zone and label in the order of a file's line, while Place has the label first. The
    // hour offset of a place read from a file is 0.
    const auto place = [](std::string_view zone, std::string_view label) {
        return Place{std::string(label), std::string(zone), 0};
    };
    // Labels are filled with dots to 20 characters: 14 characters here, so six dots. A label may
    // have at most 19, so one dot at least stays.
    const Place oma = place("America/Chicago", "Oma in Chicago......");
    // The two UTF-8 bytes C3 BC become the single byte 81 of the screen's character set, so the
    // label is 4 characters and 16 dots.
    const Place berlin = place("Europe/Berlin", "B\x81ro................");
    const std::vector<Case> cases = {
        {"one place, its label with blanks", "America/Chicago  Oma in Chicago\n", {oma}, {}},
        {"no line end at the end", "America/Chicago  Oma in Chicago", {oma}, {}},
        {"comments, indented ones and blank lines",
         "# my places\n\n   # indented\n \t\nAmerica/Chicago Oma in Chicago\n",
         {oma},
         {}},
        {"tabs between and blanks and tabs after",
         "\tAmerica/Chicago\t \tOma in Chicago \t\n",
         {oma},
         {}},
        {"CR LF line ends",
         "America/Chicago  Oma in Chicago\r\nEurope/Berlin  B\xC3\xBCro\r\n",
         {oma, berlin},
         {}},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "America/Chicago  Oma in Chicago\n",
         {oma},
         {}},
        {"the same zone twice, in the file's order",
         "Europe/Berlin B\xC3\xBCro\nAmerica/Chicago Oma in Chicago\nEurope/Berlin B\xC3\xBCro\n",
         {berlin, oma, berlin},
         {}},
        {"umlauts, \xC3\x9F and a # in the label",
         "Europe/Berlin  Gr\xC3\xB6\xC3\x9F"
         "e #1 \xC3\x84\xC3\x96\xC3\x9C\n",
         {place("Europe/Berlin",
                "Gr\x94\xE1"
                "e #1 \x8E\x99\x9A........")},
         {}},
        {"a label of 19 characters",
         "Asia/Tokyo  Tokio Hbf. Gleis 19\n",
         {place("Asia/Tokyo", "Tokio Hbf. Gleis 19.")},
         {}},
        {"19 characters, two of them umlauts",
         "Asia/Tokyo  M\xC3\xBCnchen-\xC3\x9C"
         "bersee 123\n",
         {place("Asia/Tokyo",
                "M\x81nchen-\x9A"
                "bersee 123.")},
         {}},
        {"names of every form",
         "UTC  u\nEtc/GMT+5  f\nAmerica/Port-au-Prince  p\n",
         {place("UTC", "u..................."), place("Etc/GMT+5", "f..................."),
          place("America/Port-au-Prince", "p...................")},
         {}},
        {"22 places",
         lines(22, "Asia/Kolkata  Delhi"),
         std::vector<Place>(22, place("Asia/Kolkata", "Delhi...............")),
         {}},
        {"a label of 20 characters",
         "# mine\nAsia/Tokyo  Tokio Hbf., Gleis 20\n",
         {},
         {2, "the label is 20 characters long, at most 19 fit"}},
        {"a character the screen cannot show",
         "Asia/Tokyo  \xC5\x8Csaka\n",
         {},
         {1, "the label has '\xC5\x8C' (U+014C), which the screen cannot show"}},
        {"a euro sign",
         "Europe/Berlin  10 \xE2\x82\xAC\n",
         {},
         {1, "the label has '\xE2\x82\xAC' (U+20AC), which the screen cannot show"}},
        {"a tab inside the label",
         "Europe/Berlin  Oma\tOpa\n",
         {},
         {1, "a control character (U+0009) in the label"}},
        {"a CR inside a line",
         "Europe/Berlin  Oma\rOpa\n",
         {},
         {1, "a control character (U+000D) in the label"}},
        {"an unknown zone",
         "Europe/Berlin  B\xC3\xBCro\nAmerica/Chikago  Oma\n",
         {},
         {2, "time zone America/Chikago is missing", "America/Chikago"}},
        {"a line without a zone",
         "Europe/Berlin  B\xC3\xBCro\n\n\xC3\x96lberg  Opa\n",
         {},
         {3, "no time zone at the start of the line"}},
        {"a path for a zone", "../../etc/passwd  x\n", {}, {1, "no time zone at the start"}},
        {"a zone of a file's path",
         "/usr/share/zoneinfo/UTC  x\n",
         {},
         {1, "no time zone at the start"}},
        {"a zone without a label",
         "Europe/Berlin  B\xC3\xBCro\nAsia/Tokyo \t\n",
         {},
         {2, "a time zone without a label"}},
        {"23 places", lines(23, "Asia/Kolkata  Delhi"), {}, {23, "more than 22 places"}},
        {"an empty file", "", {}, {0, "no places in it"}},
        {"only comments and blanks", "# none yet\n\n  \r\n", {}, {0, "no places in it"}},
        {"Latin-1 instead of UTF-8", "Europe/Berlin  B\xFCro\n", {}, {1, "not UTF-8 text"}},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "E\0u\0",
                     6),
         {},
         {1, "not UTF-8 text"}},
        {"a NUL byte", std::string("UTC u\nUTC v\nUTC \0w\n", 19), {}, {3, "not UTF-8 text"}},
        {"an escape sequence", "UTC u\nUTC \x1B[31mv\n", {}, {2, "not UTF-8 text"}},
    };
    const KnownZones zones;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlacesReading reading = read_places(c.bytes, zones);
        if (c.fault.what.empty()) {
            // The streamed text is evaluated only when the check fails, that is when there is a
            // fault to dereference.
            EXPECT_FALSE(reading.fault) << reading.fault->line << ": " << reading.fault->what;
            EXPECT_EQ(reading.places, c.places);
            continue;
        }
        // ASSERT and not EXPECT, because the lines below dereference the fault. A failure here
        // ends the whole test, later cases included.
        ASSERT_TRUE(reading.fault);
        EXPECT_EQ(reading.fault->line, c.fault.line);
        // Only the start has to match, so a case may leave out the end of a message. The zone
        // below is compared in full and is empty except for an unknown zone.
        EXPECT_TRUE(reading.fault->what.starts_with(c.fault.what)) << reading.fault->what;
        EXPECT_EQ(reading.fault->zone, c.fault.zone);
    }
}

TEST(PlacesTest, TheOldPlacesWrittenInTheFilesFormReadBackAsThemselves) {
    // Knows any name, so the test doesn't depend on a list of zones. The private override is
    // enough, as load is called through the base class.
    class EveryZone final : public ZoneDatabase {
        std::unique_ptr<const TimeZone> load(std::string_view) const override {
            return std::make_unique<UtcZone>();
        }
    };
    const std::vector<Place> old = old_places();
    ASSERT_EQ(old.size(), 22u);
    EXPECT_EQ(old[5], (Place{"Berlin..............", "Europe/Berlin", 0}));
    EXPECT_EQ(old[0].hour_offset, 18);
    const std::string text = places_file_text(old);
    // The line end in front makes this match a whole line, with the label's filling dots gone. It
    // also means that a line must come before this one.
    EXPECT_NE(text.find("\nAmerica/New_York      New York\n"), std::string::npos) << text;
    const PlacesReading reading = read_places(text, EveryZone{});
    ASSERT_FALSE(reading.fault) << reading.fault->what;
    // Checked before the loop, which indexes the places read by the size of the old ones.
    ASSERT_EQ(reading.places.size(), old.size());
    // Label and zone are compared one by one and not as a whole Place, since the hour offset isn't
    // kept: old[0] has 18, a place read from a file has 0.
    for (std::size_t i = 0; i < old.size(); ++i) {
        EXPECT_EQ(reading.places[i].label, old[i].label);
        EXPECT_EQ(reading.places[i].zone, old[i].zone);
    }
}

TEST(PlacesTest, NearestZoneNamesAreThoseCloseToWhatWasTyped) {
    const std::vector<std::string> known = {"America/Chicago", "America/Chihuahua",
                                            "Asia/Tokyo",      "Europe/Berlin",
                                            "Europe/Bern",     "Australia/Sydney"};
    struct Case {
        std::string_view typed;
        // Compared as a whole list, so the order counts and a name too many fails: for Berlin,
        // Europe/Berlin comes before Europe/Bern.
        std::vector<std::string> nearest;
    };
    // Case doesn't matter, and the part after the slash may stand alone, even misspelt: Sidney
    // finds Australia/Sydney. A name far from all known ones gives an empty list instead of the
    // least bad guess.
    const Case cases[] = {
        {"America/Chikago", {"America/Chicago"}},
        {"america/chicago", {"America/Chicago"}},
        {"Chicago", {"America/Chicago"}},
        {"Europe/Berlni", {"Europe/Berlin", "Europe/Bern"}},
        {"Berlin", {"Europe/Berlin", "Europe/Bern"}},
        {"Sidney", {"Australia/Sydney"}},
        {"Atlantis/Poseidonia", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(nearest_zone_names(c.typed, known), c.nearest);
    }
}

}  // namespace
}  // namespace stundenring
