// The system's zone files through CCTZ: files compiled by zic from rules of the test's own, fat
// and slim, against those rules worked out by hand; damaged files, each one line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/true_zones.h"
#include "machines/linux/system_zones.h"

namespace stundenring {
namespace {

namespace fs = std::filesystem;
using linux_system::SystemZones;

// A European rule, a southern one that changed in 2008, and a zone that moved across the date
// line, as Samoa did.
constexpr std::string_view zic_source = R"(# Rule NAME FROM TO - IN ON AT SAVE LETTER
Rule	TEU	1981	max	-	Mar	lastSun	1:00u	1:00	S
Rule	TEU	1981	max	-	Oct	lastSun	1:00u	0	-
Zone	Test/Europe	0:53:28	-	LMT	1893 Apr
			1:00	-	CET	1981
			1:00	TEU	CE%sT
Rule	TAU	1971	2007	-	Oct	lastSun	2:00s	1:00	D
Rule	TAU	1972	2007	-	Mar	lastSun	2:00s	0	S
Rule	TAU	2008	max	-	Apr	Sun>=1	2:00s	0	S
Rule	TAU	2008	max	-	Oct	Sun>=1	2:00s	1:00	D
Zone	Test/South	10:04:52 -	LMT	1895 Feb
			10:00	TAU	AE%sT
Zone	Test/DateLine	12:33:04 -	LMT	1892 Jul  5
			-11:26:56 -	LMT	1911
			-11:00	-	-11	2011 Dec 30
			13:00	-	+13
)";

// A directory of its own, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (fs::temp_directory_path() / "stundenring-zones.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
        path_ = pattern;
    }
    ~ScratchDirectory() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Zones compiled by zic (Debian's libc-bin) in the given form, "fat" or "slim": the test's
// own unless told.
void compile_zones(const fs::path& directory, std::string_view form,
                   std::string_view source = zic_source) {
    write_file(directory / "source.zi", source);
    const std::string command = "PATH=\"$PATH:/usr/sbin\" zic -b " + std::string(form) + " -d '" +
                                directory.string() + "' '" + (directory / "source.zi").string() +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::int64_t utc(CalendarDate date, int hour, int minute, int second) {
    return utc_seconds(LocalDateTime{date, TimeOfDay{hour, minute, second, 0}, 0});
}

constexpr int hours = 3600;

// Worked out from the rules above: Europe's summer from the last Sunday of March to the last
// Sunday of October, both at 01:00 UTC; the south's from the first Sunday of October to the
// first Sunday of April, at 02:00 standard time, 16:00 UTC the day before. Years past 2037 are
// given by the rule at a file's end alone, and a slim file's list of changes ends far earlier.
void expect_offsets_of_the_rules(std::string_view form) {
    struct Case {
        std::string_view zone;
        std::int64_t utc;
        int offset;
    };
    const Case cases[] = {
        {"Test/Europe", utc({15, 1, 2026}, 12, 0, 0), 1 * hours},
        {"Test/Europe", utc({29, 3, 2026}, 0, 59, 59), 1 * hours},
        {"Test/Europe", utc({29, 3, 2026}, 1, 0, 0), 2 * hours},
        {"Test/Europe", utc({25, 10, 2026}, 0, 59, 59), 2 * hours},
        {"Test/Europe", utc({25, 10, 2026}, 1, 0, 0), 1 * hours},
        {"Test/Europe", utc({28, 3, 2038}, 0, 59, 59), 1 * hours},
        {"Test/Europe", utc({28, 3, 2038}, 1, 0, 0), 2 * hours},
        {"Test/Europe", utc({15, 7, 2038}, 12, 0, 0), 2 * hours},
        {"Test/Europe", utc({31, 10, 2038}, 0, 59, 59), 2 * hours},
        {"Test/Europe", utc({31, 10, 2038}, 1, 0, 0), 1 * hours},
        {"Test/Europe", utc({28, 3, 2100}, 0, 59, 59), 1 * hours},
        {"Test/Europe", utc({28, 3, 2100}, 1, 0, 0), 2 * hours},
        {"Test/Europe", utc({31, 10, 2100}, 1, 0, 0), 1 * hours},
        {"Test/Europe", utc({26, 3, 2400}, 0, 59, 59), 1 * hours},
        {"Test/Europe", utc({26, 3, 2400}, 1, 0, 0), 2 * hours},
        {"Test/Europe", utc({29, 10, 2400}, 0, 59, 59), 2 * hours},
        {"Test/Europe", utc({29, 10, 2400}, 1, 0, 0), 1 * hours},
        {"Test/South", utc({15, 1, 2026}, 12, 0, 0), 11 * hours},
        {"Test/South", utc({4, 4, 2026}, 15, 59, 59), 11 * hours},
        {"Test/South", utc({4, 4, 2026}, 16, 0, 0), 10 * hours},
        {"Test/South", utc({3, 10, 2026}, 15, 59, 59), 10 * hours},
        {"Test/South", utc({3, 10, 2026}, 16, 0, 0), 11 * hours},
        {"Test/South", utc({3, 4, 2038}, 15, 59, 59), 11 * hours},
        {"Test/South", utc({3, 4, 2038}, 16, 0, 0), 10 * hours},
        {"Test/South", utc({2, 10, 2038}, 16, 0, 0), 11 * hours},
        {"Test/South", utc({3, 4, 2100}, 16, 0, 0), 10 * hours},
        {"Test/South", utc({2, 10, 2100}, 15, 59, 59), 10 * hours},
        {"Test/South", utc({2, 10, 2100}, 16, 0, 0), 11 * hours},
        {"Test/South", utc({1, 4, 2400}, 15, 59, 59), 11 * hours},
        {"Test/South", utc({1, 4, 2400}, 16, 0, 0), 10 * hours},
        {"Test/South", utc({30, 9, 2400}, 16, 0, 0), 11 * hours},
        {"Test/DateLine", utc({30, 12, 2011}, 10, 59, 59), -11 * hours},
        {"Test/DateLine", utc({30, 12, 2011}, 11, 0, 0), 13 * hours},
        {"Test/DateLine", utc({15, 7, 2026}, 12, 0, 0), 13 * hours},
        {"Test/DateLine", utc({15, 7, 2038}, 12, 0, 0), 13 * hours},
        {"Test/DateLine", utc({15, 1, 2100}, 12, 0, 0), 13 * hours},
        {"Test/DateLine", utc({15, 1, 2400}, 12, 0, 0), 13 * hours},
    };
    const ScratchDirectory directory;
    compile_zones(directory.path(), form);
    const SystemZones zones(directory.path().string());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(form) + " " + std::string(c.zone) + " at " +
                     std::to_string(c.utc));
        EXPECT_EQ(zones.load(c.zone)->utc_offset_seconds(c.utc), c.offset);
    }
}

TEST(SystemZonesTest, FatAndSlimFilesGiveTheOffsetsOfTheirRulesInEveryYear) {
    expect_offsets_of_the_rules("fat");
    expect_offsets_of_the_rules("slim");
}

// CCTZ 2.3 takes the years after a file's list from its last two changes: a slim file whose
// list ends before a rule's first full year would show wrong times, so it is refused.
TEST(SystemZonesTest, AZoneTheLibraryWouldGetWrongIsRefused) {
    const ScratchDirectory directory;
    compile_zones(directory.path(), "slim", R"(
Rule	TNZ	2008	max	-	Apr	Sun>=1	2:00s	0	S
Rule	TNZ	2008	max	-	Oct	Sun>=1	2:00s	1:00	D
Zone	Test/Late	10:04:52 -	LMT	1895 Feb
			10:00	-	AEST	2008
			10:00	TNZ	AE%sT
)");
    const SystemZones zones(directory.path().string());
    for (int load = 0; load < 2; ++load) {
        try {
            zones.load("Test/Late")->utc_offset_seconds(0);
            ADD_FAILURE() << "loaded";
        } catch (const ZoneUnavailable& error) {
            EXPECT_EQ(
                std::string(error.what()),
                "time zone Test/Late cannot be used: " + (directory.path() / "Test/Late").string() +
                    ": the zone library (CCTZ) would not follow its rule for the years "
                    "after its list");
        }
    }
}

// Files whose times after their list, or whose seconds, the program cannot follow: each is one
// line saying so, and a file without a rule whose zone no longer changes is taken as it is.
TEST(SystemZonesTest, AZoneFileWhoseTimesCannotBeFollowedIsRefused) {
    const ScratchDirectory directory;
    compile_zones(directory.path(), "fat");
    // The same zone with leap seconds, as the "right" zones have them.
    const fs::path leaps = directory.path() / "leaps";
    write_file(directory.path() / "leaps" / "leapseconds", "Leap\t2016\tDec\t31\t23:59:60\t+\tS\n");
    const std::string command = "PATH=\"$PATH:/usr/sbin\" zic -b fat -L '" +
                                (leaps / "leapseconds").string() + "' -d '" + leaps.string() +
                                "' '" + (directory.path() / "source.zi").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // A version 1 file is the first block alone, with the version byte 0; the version 2 rule
    // is the last line.
    const auto version_1 = [&](std::string_view zone) {
        std::string bytes = read_file(directory.path() / zone);
        bytes.resize(bytes.find("TZif", 4));
        bytes[4] = '\0';
        return bytes;
    };
    const auto empty_rule = [&](std::string_view zone) {
        std::string bytes = read_file(directory.path() / zone);
        bytes.resize(bytes.rfind('\n', bytes.size() - 2) + 1);
        return bytes + "\n";
    };

    struct Case {
        std::string_view what;
        std::string bytes;
        std::string_view why;  // empty: loaded
        int offset_2040;       // 15 July 2040, 12:00 UTC
    };
    const Case cases[] = {
        {"version 1, summer time every year", version_1("Test/Europe"),
         "a version 1 file, which has no rule for the years after its list", 0},
        {"version 1, the same offset since 2011", version_1("Test/DateLine"), "", 13 * hours},
        {"an empty rule, summer time every year", empty_rule("Test/Europe"),
         "an empty rule for the years after its list", 0},
        {"an empty rule, the same offset since 2011", empty_rule("Test/DateLine"), "", 13 * hours},
        {"leap seconds", read_file(leaps / "Test/Europe"),
         "leap-second zone files are not supported", 0},
    };
    const SystemZones zones(directory.path().string());
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Refused/" + std::to_string(++number);
        write_file(directory.path() / name, c.bytes);
        try {
            const auto zone = zones.load(name);
            EXPECT_EQ(c.why, "") << "loaded";
            EXPECT_EQ(zone->utc_offset_seconds(utc({15, 7, 2040}, 12, 0, 0)), c.offset_2040);
        } catch (const ZoneUnavailable& error) {
            EXPECT_EQ(std::string(error.what()), "time zone " + name + " cannot be used: " +
                                                     (directory.path() / name).string() + ": " +
                                                     std::string(c.why));
        }
    }
}

// The TZif layout: a 44-byte header (magic, version, six counts: isut, isstd, leap, time,
// type, char), its data; from version 2 the same with 8-byte times, then "\nrule\n".
TEST(SystemZonesTest, EachDamagedZoneFileIsOneLineNamingTheZoneAndItsFault) {
    const ScratchDirectory directory;
    compile_zones(directory.path(), "fat");
    const std::string sound = read_file(directory.path() / "Test/Europe");
    ASSERT_GT(sound.size(), 100u);
    const auto count = [](std::string bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
        return bytes;
    };
    // Where the version 2 header begins: after the first header's data.
    const std::size_t second = sound.find("TZif", 4);
    ASSERT_NE(second, std::string::npos);
    std::string random(300, '\0');
    unsigned state = 20;
    for (char& c : random)
        c = static_cast<char>((state = state * 1103515245 + 12345) >> 16);

    struct Case {
        std::string_view what;
        std::string bytes;
        std::string_view fault;
    };
    const std::string_view short_header = "cut short in its header";
    const std::string_view short_data = "less data than its header counts";
    const Case cases[] = {
        {"random bytes", random, "no TZif header, not a zone file"},
        {"text", std::string(zic_source), "no TZif header, not a zone file"},
        {"20 bytes of text", "this is no zone file", "no TZif header, not a zone file"},
        {"3 bytes of text", "Zon", "no TZif header, not a zone file"},
        {"empty", "", short_header},
        {"cut in the magic", sound.substr(0, 3), short_header},
        {"cut after the magic", sound.substr(0, 4), short_header},
        {"cut after the version", sound.substr(0, 5), short_header},
        {"cut after the reserved bytes", sound.substr(0, 20), short_header},
        {"cut after isutcnt", sound.substr(0, 24), short_header},
        {"cut after isstdcnt", sound.substr(0, 28), short_header},
        {"cut after leapcnt", sound.substr(0, 32), short_header},
        {"cut after timecnt", sound.substr(0, 36), short_header},
        {"cut after typecnt", sound.substr(0, 40), short_header},
        {"cut in charcnt", sound.substr(0, 42), short_header},
        {"cut after the header", sound.substr(0, 44), short_data},
        {"cut in the version 1 data", sound.substr(0, second - 1), short_data},
        {"cut in the second header", sound.substr(0, second + 30), short_header},
        {"cut in the version 2 data", sound.substr(0, sound.size() - 40), short_data},
        {"no rule at the end", sound.substr(0, sound.rfind('\n', sound.size() - 2)),
         "no rule for the years after its list"},
        {"2^31 - 1 changes", count(sound, 32, 0x7FFF'FFFF), short_data},
        {"2^31 - 1 changes in version 2", count(sound, second + 32, 0x7FFF'FFFF), short_data},
        {"2^31 - 1 abbreviation bytes", count(sound, 40, 0x7FFF'FFFF), short_data},
        {"a negative count", count(sound, 32, 0xFFFF'FFFF), "a negative count in its header"},
        {"a negative count in version 2", count(sound, second + 36, 0x8000'0000),
         "a negative count in its header"},
        {"zero time types", count(sound, 36, 0), "no local time types"},
        {"zero time types in version 2", count(sound, second + 36, 0), "no local time types"},
        {"257 time types", count(sound, 36, 257), "more local time types than can be numbered"},
        {"zero abbreviation bytes", count(sound, second + 40, 0), "no time zone abbreviations"},
        {"a change to a type it lacks",
         [&] {
             std::string bytes = sound;
             // The first change's type, after the first block's 4-byte times (fewer than 256).
             EXPECT_EQ(sound.substr(32, 3), std::string(3, '\0'));
             bytes[44 + 4 * static_cast<unsigned char>(sound[35])] = 9;
             return bytes;
         }(),
         "a change to a local time type it does not have"},
        {"a wrong indicator count", count(sound, 20, 1),
         "indicator counts unlike its count of local time types"},
        {"an unknown version",
         [&] {
             std::string bytes = sound;
             bytes[4] = '1';
             return bytes;
         }(),
         "an unknown TZif version"},
        {"changes out of order",
         [&] {
             std::string bytes = sound;
             // The first 8-byte change set after the second; the one after it stays.
             bytes[second + 44] = 0x7F;
             return bytes;
         }(),
         "data the zone library (CCTZ) refuses"},
    };
    const SystemZones zones(directory.path().string());
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Damaged/" + std::to_string(++number);
        write_file(directory.path() / name, c.bytes);
        try {
            zones.load(name);
            ADD_FAILURE() << "loaded";
        } catch (const ZoneUnavailable& error) {
            EXPECT_EQ(std::string(error.what()),
                      "time zone " + name + " is damaged: " + (directory.path() / name).string() +
                          ": " + std::string(c.fault));
        }
    }

    fs::create_directories(directory.path() / "Damaged/directory");
    fs::create_symlink("loop-b", directory.path() / "Damaged/loop-a");
    fs::create_symlink("loop-a", directory.path() / "Damaged/loop-b");
    const std::pair<std::string_view, std::string_view> paths[] = {
        {"Damaged/directory", "a directory"},
        {"Damaged/loop-a", "a loop of symbolic links"},
    };
    for (const auto& [name, fault] : paths) {
        SCOPED_TRACE(name);
        EXPECT_THROW(
            {
                try {
                    zones.load(name);
                } catch (const ZoneUnavailable& error) {
                    EXPECT_EQ(std::string(error.what()),
                              "time zone " + std::string(name) + " is damaged: " +
                                  (directory.path() / name).string() + ": " + std::string(fault));
                    throw;
                }
            },
            ZoneUnavailable);
    }
}

TEST(SystemZonesTest, AZoneWithoutAFileIsMissing) {
    const ScratchDirectory directory;
    const SystemZones zones(directory.path().string());
    for (const std::string_view name : {"Atlantis/Poseidonia", "Europe/Berlin/Mitte"}) {
        SCOPED_TRACE(name);
        try {
            zones.load(name);
            ADD_FAILURE() << "loaded";
        } catch (const ZoneUnavailable& error) {
            EXPECT_EQ(std::string(error.what()),
                      "time zone " + std::string(name) + " is missing: there is no " +
                          (directory.path() / name).string() + " (tzdata, TZDIR)");
        }
    }
}

// TZDIR decides, as for the C library; the city table's zones are all on this machine.
TEST(SystemZonesTest, TheDirectoryIsTzdirElseTheSystemsZoneinfo) {
    const ScratchDirectory directory;
    compile_zones(directory.path(), "slim");
    ASSERT_EQ(setenv("TZDIR", directory.path().c_str(), 1), 0);
    EXPECT_EQ(SystemZones::from_environment().load("Test/DateLine")->utc_offset_seconds(0),
              -11 * hours);
    // A relative TZDIR is taken from the working directory, as the C library takes it.
    const fs::path working = fs::current_path();
    fs::current_path(directory.path().parent_path());
    ASSERT_EQ(setenv("TZDIR", directory.path().filename().c_str(), 1), 0);
    EXPECT_EQ(SystemZones::from_environment().load("Test/South")->utc_offset_seconds(0),
              10 * hours);
    fs::current_path(working);
    ASSERT_EQ(setenv("TZDIR", "", 1), 0);
    EXPECT_NO_THROW(CityZones{SystemZones::from_environment()});
    ASSERT_EQ(unsetenv("TZDIR"), 0);
    EXPECT_NO_THROW(CityZones{SystemZones::from_environment()});
}

}  // namespace
}  // namespace stundenring
