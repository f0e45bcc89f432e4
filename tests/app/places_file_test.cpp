// The places file on disk: where it is looked for, what may stand in its place, and the line
// that tells what is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/places_file.h"
#include "machines/linux/system_zones.h"

namespace stundenring {
namespace {

namespace fs = std::filesystem;

// Checks where places_file_path looks, what read_places_file makes of good, bad and odd files, and
// which names zone_names lists. The fixture gives each test a new directory under /tmp and notes
// XDG_CONFIG_HOME and HOME, so that a test may point them into it; TearDown puts both back and
// deletes the directory. The tests create their files through write and compare the text from
// fault_of. The zones are those of the system, so names such as Europe/Berlin must be installed.
class PlacesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/stundenring-places-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory_ = name;
        for (const char* variable : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(variable);
            // nullopt marks a variable that was not set, which TearDown must tell from one set to
            // an empty text. The value is copied, because getenv's pointer need not outlive a
            // later setenv.
            saved_.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [variable, value] : saved_) {
            if (value) {
                setenv(variable.c_str(), value->c_str(), 1);
            } else {
                unsetenv(variable.c_str());
            }
        }
        fs::remove_all(directory_);
    }

    // The name may contain folders, which are created as needed, and an existing file is
    // overwritten. Binary mode keeps the bytes as given. The unnamed stream is closed at the end
    // of its statement, so the file is complete when the path is returned.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = directory_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The one line read_places_file reports, or "" when it read the places.
    std::string fault_of(const fs::path& path) {
        // Only PlacesUnavailable becomes a text; any other exception leaves this function and
        // fails the test.
        try {
            read_places_file(path, zones_, zones_.directory());
        } catch (const PlacesUnavailable& unavailable) {
            return unavailable.what();
        }
        return "";
    }

    fs::path directory_;
    const linux_system::SystemZones zones_ = linux_system::SystemZones::from_environment();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The steps build on one another, so their order matters. An absolute XDG_CONFIG_HOME settles the
// place even when no file is there, and HOME's .config is then not consulted. Only an empty,
// relative or unset value leads to HOME.
TEST_F(PlacesFileTest, IsTheGivenFileElseTheUsersConfigurationsWhenThereIsOne) {
    const fs::path given = directory_ / "given";
    EXPECT_EQ(places_file_path(given), given) << "also when it does not exist";
    setenv("XDG_CONFIG_HOME", (directory_ / "config").c_str(), 1);
    setenv("HOME", (directory_ / "home").c_str(), 1);
    EXPECT_EQ(places_file_path(std::nullopt), std::nullopt);
    write("home/.config/stundenring/places", "UTC  u\n");
    EXPECT_EQ(places_file_path(std::nullopt), std::nullopt) << "XDG_CONFIG_HOME wins";
    const fs::path mine = write("config/stundenring/places", "UTC  u\n");
    EXPECT_EQ(places_file_path(std::nullopt), mine);
    EXPECT_EQ(places_file_path(given), given);
    for (const char* unusable : {"", "relative/config"}) {
        SCOPED_TRACE(unusable);
        setenv("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ(places_file_path(std::nullopt), directory_ / "home/.config/stundenring/places");
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(places_file_path(std::nullopt), directory_ / "home/.config/stundenring/places");
    // Something that is no file in its place is the user's, and is told about when read.
    fs::remove(mine);
    fs::create_directory(mine);
    setenv("XDG_CONFIG_HOME", (directory_ / "config").c_str(), 1);
    EXPECT_EQ(places_file_path(std::nullopt), mine);
}

// The file mixes a comment, CRLF line ends, and blanks or a tab between zone and label.
// America/Chicago stands in it twice, and both entries are kept in their order.
TEST_F(PlacesFileTest, ReadsAGoodFileWhole) {
    const fs::path path = write("places",
                                "# mine\r\nAmerica/Chicago  Oma in Chicago\r\n"
                                "Asia/Kolkata\tB\xC3\xBCro Delhi\r\nAmerica/Chicago  Opa\r\n");
    const std::vector<Place> places = read_places_file(path, zones_, zones_.directory());
    ASSERT_EQ(places.size(), 3u);
    // The UTF-8 label comes back in code page 437, with ü as the one byte 81, and is filled up
    // with dots.
    EXPECT_EQ(places[1].label, "B\x81ro Delhi..........");
    EXPECT_EQ(places[1].zone, "Asia/Kolkata");
    EXPECT_EQ(places[2].zone, "America/Chicago");
}

TEST_F(PlacesFileTest, EachBadFileIsOneLineNamingTheFileAndWhereAndWhat) {
    const std::string file = (directory_ / "places").string();
    struct Case {
        const char* what;
        std::string bytes;  // written to `file`
        std::string told;   // after "places file <file>"
    };
    // The program's bytes are given with their length, 9, because a string made from the literal
    // alone would end at its first zero byte. The huge file is one byte over the limit.
    const Case cases[] = {
        {"an unknown zone with the nearest names", "UTC  u\nAmerica/Chikago  Oma\n",
         ":2: time zone America/Chikago is missing: there is no " + zones_.directory() +
             "/America/Chikago (tzdata, TZDIR); nearest: America/Chicago"},
        {"an unknown zone without any near", "Atlantis/Poseidonia  A\n",
         ":1: time zone Atlantis/Poseidonia is missing: there is no " + zones_.directory() +
             "/Atlantis/Poseidonia (tzdata, TZDIR)"},
        {"a label too long", "UTC  " + std::string(20, 'x') + "\n",
         ":1: the label is 20 characters long, at most 19 fit"},
        {"no places", "# later\n", ": no places in it"},
        {"a program",
         std::string("\x7F"
                     "ELF\x02\x01\x01\x00\x00",
                     9),
         ":1: not UTF-8 text"},
        {"huge", std::string(64 * 1024 + 1, '#'),
         ": too large for a places file (more than 64 KiB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("places", c.bytes);
        EXPECT_EQ(fault_of(file), "places file " + file + c.told);
    }
    // Exactly the limit: 1 for the #, 65527 blanks and 8 for the rest make 65536 bytes.
    const std::string comments = "#" + std::string(64 * 1024 - 9, ' ') + "\nUTC  u\n";
    write("places", comments);
    EXPECT_EQ(fault_of(file), "") << "64 KiB are read";
}

TEST_F(PlacesFileTest, WhatIsNoFileInItsPlaceIsToldAndNeverWaitedOn) {
    const fs::path missing = directory_ / "missing";
    EXPECT_EQ(fault_of(missing), "places file " + missing.string() + ": there is no such file");
    const fs::path folder = directory_ / "folder";
    fs::create_directory(folder);
    EXPECT_EQ(fault_of(folder), "places file " + folder.string() + ": a directory, not a file");
    const fs::path fifo = directory_ / "fifo";
    // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a plain
    // open would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(fault_of(fifo), "places file " + fifo.string() + ": a FIFO, not a file");
    EXPECT_EQ(fault_of("/dev/null"), "places file /dev/null: not a regular file");
    // Uses a regular file as if it were a folder, so the reason expected is the system's own error
    // text.
    const fs::path below_a_file = write("file", "UTC  u\n") / "places";
    EXPECT_EQ(fault_of(below_a_file), "places file " + below_a_file.string() + ": Not a directory");
}

TEST_F(PlacesFileTest, ZoneNamesAreTheZonesWithoutTheirCopiesAndTables) {
    const std::vector<std::string> names = zone_names(zones_.directory());
    // binary_search needs sorted names, so this also holds zone_names to returning them in order.
    for (const char* zone : {"Europe/Berlin", "America/Argentina/Buenos_Aires", "UTC"})
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), zone)) << zone;
    for (const std::string& name : names) {
        EXPECT_FALSE(name.starts_with("posix/") || name.starts_with("right/")) << name;
        // A dot marks tables such as zone.tab, which lie among the zones.
        EXPECT_EQ(name.find('.'), std::string::npos) << name;
    }
    // A directory that does not exist gives an empty list and no exception.
    EXPECT_TRUE(zone_names(directory_ / "missing").empty());
}

}  // namespace
}  // namespace stundenring
