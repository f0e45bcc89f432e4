// True local times on the system's zones: the rows at fixed instants, own times, day markers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/city_row.h"
#include "core/city_table.h"
#include "core/true_zones.h"
#include "machines/linux/system_zones.h"
#include "support/zones_without.h"

namespace stundenring {
namespace {

// Checks city rows, own times, day markers and Berlin's summer time against the system's zones,
// with expected values written out by hand. A test describes a moment as a machine's clock
// reading, turns it into UTC seconds, and row_at selects a city at that instant and gives back its
// row. The date of the reading goes along separately, because the marker at a row's end counts
// days from it and the instant alone does not tell it. Own times take one step more:
// own_time_utc_seconds first makes the instant from the typed text. The tests share one set of
// loaded zones, while those for missing or damaged data load their own.
const CityZones& zones() {
    // Loaded at the first call and kept until the process ends, so the zones are read once for all
    // tests. If loading throws, the static stays unset and the next call tries again.
    static const CityZones loaded(linux_system::SystemZones::from_environment());
    return loaded;
}

// Finds a city by the start of its label, so "Rio" is enough for "Rio de Janairo". The first match
// in table order wins, so a name here must be long enough to fit one city only. An unknown name
// marks the test as failed but does not stop it: the caller goes on with index 0, and a wrong row
// may be reported as well.
int city(std::string_view name) {
    for (const CityEntry& entry : city_table) {
        if (entry.label.starts_with(name)) return entry.index;
    }
    ADD_FAILURE() << "no city " << name;
    return 0;
}

// A reading of a machine's clock whose zone is `offset_hours` ahead of UTC.
LocalDateTime clock(CalendarDate date, int hour, int minute, int offset_hours) {
    // The offset is kept in seconds: -5 hours become -18000. Seconds and hundredths are 0, so a
    // reading falls on a full minute.
    return LocalDateTime{date, TimeOfDay{hour, minute, 0, 0}, offset_hours * 3600};
}

// Hours ahead of UTC for the machine's clock. Nothing ties them to a date, so each case must pick
// the one in force on its day: 10:00 in New York in July is 14:00 UTC with -4, but would be 15:00
// with -5.
constexpr int utc = 0;
constexpr int mez = 1;
constexpr int mesz = 2;
constexpr int new_york_winter = -5;
constexpr int new_york_summer = -4;

// Starts from a fresh state at each call, so nothing of an earlier selection can show in the row.
// The index must be set before select_city_at, which has no other way to learn the city.
std::string row_at(std::string_view name, std::int64_t utc_seconds, CalendarDate header_date) {
    AppState state;
    state.city_index = city(name);
    select_city_at(state, zones(), ShownMoment{utc_seconds, header_date});
    return city_row_text(state);
}

// Expected rows worked out by hand from the zones' rules: EU summer time from the last Sunday
// of March to the last Sunday of October at 01:00 UTC; US from the second Sunday of March to
// the first Sunday of November at 02:00 local; Sydney's summer from October to April; Teheran
// +3:30 and Samoa +13 all year.
TEST(TrueZonesTest, EachRowShowsThePlacesLocalTimeAndItsDateAgainstTheHeader) {
    // The clock reading serves twice: it gives the instant, and its date is the header's date. In
    // the row the hour is filled with a blank to two places, and the last two characters are the
    // day marker, blank on the header's own date.
    struct Case {
        std::string_view when;
        LocalDateTime clock;
        std::string_view city;
        std::string_view row;
    };
    // Changes of the clocks are tested in pairs one minute apart. On 29 March Berlin is an hour
    // ahead at 00:59 UTC and shows 1.59; at 01:00 UTC it is two hours ahead and shows 3.00. On 25
    // October 2.59 is followed by 2.00. With a machine on MEZ the offset comes off first: 14.07 is
    // 13:07 UTC, and 3:30 more gives Teheran's 16.37; 8.00 is 7:00 UTC, and ten hours less gives
    // Honolulu's 21.00 on the day before.
    const Case cases[] = {
        {"winter", clock({15, 1, 2026}, 12, 0, utc), "Berlin", "Berlin.............. 13.00  "},
        {"winter", clock({15, 1, 2026}, 12, 0, utc), "New York", "New York............  7.00  "},
        {"winter", clock({15, 1, 2026}, 12, 0, utc), "Rio", "Rio de Janairo......  9.00  "},
        {"summer", clock({15, 7, 2026}, 12, 0, utc), "Berlin", "Berlin.............. 14.00  "},
        {"summer", clock({15, 7, 2026}, 12, 0, utc), "London", "London.............. 13.00  "},
        {"summer", clock({15, 7, 2026}, 12, 0, utc), "Azoren", "Azoren.............. 12.00  "},
        {"summer", clock({15, 7, 2026}, 12, 0, utc), "Anchorage", "Anchorage...........  4.00  "},
        {"US summer, EU winter", clock({15, 3, 2026}, 12, 0, utc), "New York",
         "New York............  8.00  "},
        {"US summer, EU winter", clock({15, 3, 2026}, 12, 0, utc), "San Francisco",
         "San Francisco.......  5.00  "},
        {"US summer, EU winter", clock({15, 3, 2026}, 12, 0, utc), "Berlin",
         "Berlin.............. 13.00  "},
        {"US summer, EU winter", clock({15, 3, 2026}, 12, 0, utc), "London",
         "London.............. 12.00  "},
        {"US summer begins", clock({8, 3, 2026}, 6, 59, utc), "New York",
         "New York............  1.59  "},
        {"US summer begins", clock({8, 3, 2026}, 7, 0, utc), "New York",
         "New York............  3.00  "},
        {"EU summer begins", clock({29, 3, 2026}, 0, 59, utc), "Berlin",
         "Berlin..............  1.59  "},
        {"EU summer begins", clock({29, 3, 2026}, 1, 0, utc), "Berlin",
         "Berlin..............  3.00  "},
        {"EU summer begins", clock({29, 3, 2026}, 1, 0, utc), "London",
         "London..............  2.00  "},
        {"EU winter, US summer", clock({28, 10, 2026}, 12, 0, utc), "Berlin",
         "Berlin.............. 13.00  "},
        {"EU winter, US summer", clock({28, 10, 2026}, 12, 0, utc), "New York",
         "New York............  8.00  "},
        {"EU winter, US summer", clock({28, 10, 2026}, 12, 0, utc), "Azoren",
         "Azoren.............. 11.00  "},
        {"EU winter, US summer", clock({28, 10, 2026}, 12, 0, utc), "Helsinki",
         "Helsinki............ 14.00  "},
        {"EU summer ends", clock({25, 10, 2026}, 0, 59, utc), "Berlin",
         "Berlin..............  2.59  "},
        {"EU summer ends", clock({25, 10, 2026}, 1, 0, utc), "Berlin",
         "Berlin..............  2.00  "},
        {"US summer ends", clock({1, 11, 2026}, 5, 59, utc), "New York",
         "New York............  1.59  "},
        {"US summer ends", clock({1, 11, 2026}, 6, 0, utc), "New York",
         "New York............  1.00  "},
        {"Teheran's half hour", clock({15, 1, 2026}, 12, 0, utc), "Teheran",
         "Teheran............. 15.30  "},
        {"Teheran's half hour", clock({15, 7, 2026}, 12, 0, utc), "Teheran",
         "Teheran............. 15.30  "},
        {"Teheran's half hour", clock({23, 12, 2026}, 14, 7, mez), "Teheran",
         "Teheran............. 16.37  "},
        {"date line", clock({15, 1, 2026}, 10, 59, utc), "Samoa", "Samoa............... 23.59  "},
        {"date line", clock({15, 1, 2026}, 11, 0, utc), "Samoa", "Samoa...............  0.00+1"},
        {"date line", clock({15, 1, 2026}, 12, 0, utc), "Samoa", "Samoa...............  1.00+1"},
        {"date line", clock({15, 1, 2026}, 12, 0, utc), "Honolulu", "Honolulu............  2.00  "},
        {"date line", clock({15, 1, 2026}, 5, 0, utc), "Honolulu", "Honolulu............ 19.00-1"},
        {"southern summer", clock({15, 1, 2026}, 12, 0, utc), "Sydney",
         "Sydney.............. 23.00  "},
        {"southern summer", clock({15, 1, 2026}, 14, 0, utc), "Sydney",
         "Sydney..............  1.00+1"},
        {"southern winter", clock({15, 7, 2026}, 12, 0, utc), "Sydney",
         "Sydney.............. 22.00  "},
        {"machine on MEZ", clock({23, 12, 2026}, 14, 7, mez), "Berlin",
         "Berlin.............. 14.07  "},
        {"machine on MEZ", clock({23, 12, 2026}, 8, 0, mez), "Honolulu",
         "Honolulu............ 21.00-1"},
        {"machine on MEZ", clock({23, 12, 2026}, 8, 0, mez), "San Francisco",
         "San Francisco....... 23.00-1"},
        {"machine on MEZ", clock({23, 12, 2026}, 8, 0, mez), "Denver",
         "Denver..............  0.00  "},
        {"machine on UTC", clock({23, 12, 2026}, 23, 30, utc), "Berlin",
         "Berlin..............  0.30+1"},
        {"machine in New York", clock({23, 12, 2026}, 20, 15, new_york_winter), "Berlin",
         "Berlin..............  2.15+1"},
        {"machine in New York", clock({15, 7, 2026}, 10, 0, new_york_summer), "Berlin",
         "Berlin.............. 16.00  "},
        {"after 2037, from the rule at the file's end", clock({15, 7, 2038}, 12, 0, utc), "Berlin",
         "Berlin.............. 14.00  "},
        {"after 2037, from the rule at the file's end", clock({15, 7, 2038}, 12, 0, utc),
         "New York", "New York............  8.00  "},
        {"after 2037, from the rule at the file's end", clock({15, 7, 2038}, 12, 0, utc), "Sydney",
         "Sydney.............. 22.00  "},
        {"after 2037, from the rule at the file's end", clock({15, 1, 2100}, 12, 0, utc), "Sydney",
         "Sydney.............. 23.00  "},
        {"after 2037, from the rule at the file's end", clock({15, 7, 2400}, 12, 0, utc), "Denver",
         "Denver..............  6.00  "},
    };
    for (const Case& c : cases) {
        // Several cases share one description, so the city is added to tell them apart in a
        // failure.
        SCOPED_TRACE(std::string(c.when) + ", " + std::string(c.city));
        // The header's date is the machine's local one, not the date in UTC. At 20:15 on 23
        // December in New York it is 01:15 UTC on the 24th; Berlin's 2.15 on the 24th gets +1
        // against the 23rd, but would get no marker against the UTC date.
        EXPECT_EQ(row_at(c.city, utc_seconds(c.clock), c.clock.date), c.row);
    }
}

// Every row in turn, as the cycle selects them, at 12:00 UTC in winter: a place whose zone is
// missing under its name is shown in the zone the name links to upstream, and with neither
// without a time, one note each.
TEST(TrueZonesTest, APlaceWhoseZoneIsMissingShowsNoTimeUnlessItsNameIsALink) {
    // The rows with their zones present, at noon UTC: Dakar is level with UTC, Teheran 3:30 ahead
    // and Tokio 9 hours ahead.
    const std::string_view dakar = "Dakar............... 12.00  ";
    const std::string_view teheran = "Teheran............. 15.30  ";
    const std::string_view tokio = "Tokio............... 21.00  ";
    struct Case {
        std::vector<std::string_view> missing;
        std::string_view dakar;
        std::string_view teheran;
        std::string_view tokio;
        std::vector<std::string> notes;
    };
    // Dakar can be read from two names, so leaving out either one changes nothing and gives no
    // note. With both gone there is a single note, and it names Africa/Dakar, not the zone it
    // links to. In the last case Tokyo is left out before Tehran, yet Tehran's note is expected
    // first: the notes do not follow the order of the missing names.
    const Case cases[] = {
        {{}, dakar, teheran, tokio, {}},
        {{"Africa/Dakar"}, dakar, teheran, tokio, {}},
        {{"Africa/Abidjan"}, dakar, teheran, tokio, {}},
        {{"Africa/Dakar", "Africa/Abidjan"},
         "Dakar............... --.--  ",
         teheran,
         tokio,
         {"Africa/Dakar is missing; its place shows no time"}},
        {{"Asia/Tehran"},
         dakar,
         "Teheran............. --.--  ",
         tokio,
         {"Asia/Tehran is missing; its place shows no time"}},
        {{"Asia/Tokyo", "Asia/Tehran"},
         dakar,
         "Teheran............. --.--  ",
         "Tokio............... --.--  ",
         {"Asia/Tehran is missing; its place shows no time",
          "Asia/Tokyo is missing; its place shows no time"}},
    };
    const std::int64_t noon = utc_seconds(clock({15, 1, 2026}, 12, 0, utc));
    for (const Case& c : cases) {
        std::string missing;
        for (const std::string_view name : c.missing)
            missing += std::string(name) + " ";
        SCOPED_TRACE("missing: " + missing);
        // The source is a temporary that is gone after this line, while rows are still made from
        // the loaded zones below. CityZones must therefore not keep a reference to it.
        const CityZones loaded{testing::ZonesWithout(c.missing)};
        // Compared before any row is selected, so the notes must come from loading alone. The
        // comparison includes their order.
        EXPECT_EQ(loaded.notes(), c.notes);
        // One state serves all rows of a case, unlike in row_at. A time left over from the row
        // before would show up in a place that has none, and a missing time in the place after it.
        AppState state;
        // The second round enters the first city from the last one, as when the cycle wraps
        // around, with a state that has been through every row.
        for (int round = 0; round < 2; ++round) {
            // The loop counts in the state's own index, so it relies on select_city_at leaving
            // that index alone.
            for (state.city_index = 0; state.city_index < city_count; state.city_index += 1) {
                select_city_at(state, loaded, ShownMoment{noon, {15, 1, 2026}});
                const std::string row = city_row_text(state);
                if (state.city_index == city("Dakar")) {
                    EXPECT_EQ(row, c.dakar);
                } else if (state.city_index == city("Teheran")) {
                    EXPECT_EQ(row, c.teheran);
                } else if (state.city_index == city("Tokio")) {
                    EXPECT_EQ(row, c.tokio);
                } else {
                    // Other places must look just as they do with the system's full zones and a
                    // fresh state, so one missing zone does not disturb its neighbours. The label
                    // just selected is handed back as the name to search for.
                    EXPECT_EQ(row, row_at(state.city_label, noon, {15, 1, 2026}));
                }
            }
        }
    }
}

// Damaged data stops the start, as does a missing Berlin, whose time own times are.
TEST(TrueZonesTest, DamagedDataOrBerlinMissingStopsTheStart) {
    struct Case {
        std::vector<std::string_view> missing;
        std::vector<std::string_view> damaged;
        std::string_view line;
        bool missing_zone;
    };
    // In the second case Dakar's own zone is missing, so the zone it links to is needed, and
    // damage there stops the start instead of leaving Dakar without a time. In the third, a
    // missing Tokyo, which alone gives only a note, does not hide the damage to Tehran.
    const Case cases[] = {
        {{}, {"Asia/Tehran"}, "Asia/Tehran is damaged", false},
        {{"Africa/Dakar"}, {"Africa/Abidjan"}, "Africa/Abidjan is damaged", false},
        {{"Asia/Tokyo"}, {"Asia/Tehran"}, "Asia/Tehran is damaged", false},
        {{"Europe/Berlin"}, {}, "Europe/Berlin is missing", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            const CityZones loaded{testing::ZonesWithout(c.missing, c.damaged)};
            // Reached only when the constructor did not throw.
            ADD_FAILURE() << "loaded";
        } catch (const ZoneUnavailable& error) {
            EXPECT_EQ(std::string(error.what()), c.line);
            // Both kinds of failure arrive as ZoneUnavailable; only the missing zone may also be a
            // ZoneMissing, so a caller can tell it from damage without reading the text.
            EXPECT_EQ(dynamic_cast<const ZoneMissing*>(&error) != nullptr, c.missing_zone);
        }
    }
}

// The first three readings are the same instant, the start of 1970 in UTC. The third has a date
// before it: one day back is -86400 s, 19 hours add 68400 and taking off an offset of -5 hours
// adds 18000, which makes 0.
TEST(TrueZonesTest, TheInstantOfAReadingIsItsLocalTimeLessItsOffset) {
    EXPECT_EQ(utc_seconds(clock({1, 1, 1970}, 0, 0, utc)), 0);
    EXPECT_EQ(utc_seconds(clock({1, 1, 1970}, 1, 0, mez)), 0);
    EXPECT_EQ(utc_seconds(clock({31, 12, 1969}, 19, 0, new_york_winter)), 0);
    // 2026-12-24 01:15 UTC: 20 811 days (56 years with 14 leap days, then 357 days) and 4500 s;
    // the hundredths do not count.
    LocalDateTime reading = clock({23, 12, 2026}, 20, 15, new_york_winter);
    // The highest value, so that rounding instead of dropping would give one second more.
    reading.time.hundredths = 99;
    EXPECT_EQ(utc_seconds(reading), 1'798'074'900);
}

TEST(TrueZonesTest, ADayMarkerIsTwoCharactersForAnyDistance) {
    // Distances beyond nine days stay at 9 with their sign, as a second digit would make the
    // marker wider than its two places.
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "  "}, {1, "+1"},  {-1, "-1"},  {2, "+2"},
        {9, "+9"}, {-9, "-9"}, {400, "+9"}, {-400, "-9"},
    };
    for (const auto& [days, marker] : cases) {
        SCOPED_TRACE(days);
        EXPECT_EQ(day_marker_text(days), marker);
    }
}

// The hour and minute are decimal digits with blanks around; what the fixed offsets would read
// as a number besides (hexadecimal, an exponent, letters or nothing as 0) is no time of day.
TEST(TrueZonesTest, AnOwnTimeIsATypedDecimalHourAndMinuteInRange) {
    // The two numbers count only when the text is valid; for refused texts they are fillers.
    struct Case {
        std::string_view hour;
        std::string_view minute;
        bool valid;
        int hour_read;
        int minute_read;
    };
    // Blanks are allowed around the digits but not between them, and a tab is not a blank. Leading
    // zeros do not matter, so "0034" is 34, while "305" is refused and not cut to 30. The long row
    // of nines does not fit into 64 bits and must be refused too, not wrapped into range.
    const Case cases[] = {
        {"05", "07", true, 5, 7},
        {"00", "00", true, 0, 0},
        {"23", "59", true, 23, 59},
        {" 9", "30", true, 9, 30},
        {"9", "5", true, 9, 5},
        {"9 ", " 5 ", true, 9, 5},
        {"  12  ", "0034", true, 12, 34},
        {"24", "00", false, 0, 0},
        {"12", "60", false, 0, 0},
        {"-1", "00", false, 0, 0},
        {"9.5", "00", false, 0, 0},
        {"12", "305", false, 0, 0},
        {"", "", false, 0, 0},
        {"12", "", false, 0, 0},
        {" ", "30", false, 0, 0},
        {"$17", "00", false, 0, 0},
        {"&H0A", "00", false, 0, 0},
        {"12", "1e1", false, 0, 0},
        {"1E1", "00", false, 0, 0},
        {"ab", "cd", false, 0, 0},
        {"+5", "00", false, 0, 0},
        {"1 2", "00", false, 0, 0},
        {"12", "3x", false, 0, 0},
        {"12", "\t30", false, 0, 0},
        {"5:", "00", false, 0, 0},
        {"99999999999999999999", "00", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + ":" + std::string(c.minute));
        const std::optional<TimeOfDay> time = read_own_time(c.hour, c.minute);
        // A wrong verdict ends the whole test here, so later cases are not run. Past this line an
        // empty result means a text that was rightly refused.
        ASSERT_EQ(time.has_value(), c.valid);
        if (time) {
            EXPECT_EQ(time->hour, c.hour_read);
            EXPECT_EQ(time->minute, c.minute_read);
        }
    }
}

// The typed time is Berlin's on Berlin's date at the reading; rows are marked against the
// machine's date.
TEST(TrueZonesTest, AnOwnTimeIsBerlinsTimeOfDayOnBerlinsDate) {
    struct Case {
        std::string_view when;
        LocalDateTime clock;
        std::string_view hour;
        std::string_view minute;
        std::string_view city;
        std::string_view row;
    };
    // At 23:30 UTC on 23 December Berlin is already on the 24th, so a typed 12.00 is 11:00 UTC on
    // the 24th and New York shows 6.00+1. On 29 March 02:30 does not exist in Berlin; it is read
    // with the offset before the change, as 01:30 UTC, which Berlin shows as 3.30 and London as
    // 2.30. On 25 October 02:30 comes twice, at 00:30 and 01:30 UTC; Berlin shows 2.30 and London
    // 1.30 at both, so these rows hold for either choice.
    const Case cases[] = {
        {"winter", clock({23, 12, 2026}, 14, 22, mez), "05", "07", "Berlin",
         "Berlin..............  5.07  "},
        {"winter", clock({23, 12, 2026}, 14, 22, mez), "05", "07", "Tokio",
         "Tokio............... 13.07  "},
        {"winter", clock({23, 12, 2026}, 14, 22, mez), "05", "07", "New York",
         "New York............ 23.07-1"},
        {"winter", clock({23, 12, 2026}, 14, 22, mez), "05", "07", "Teheran",
         "Teheran.............  7.37  "},
        {"summer", clock({15, 7, 2026}, 14, 22, mesz), "05", "07", "Tokio",
         "Tokio............... 12.07  "},
        {"summer", clock({15, 7, 2026}, 14, 22, mesz), "05", "07", "Sydney",
         "Sydney.............. 13.07  "},
        {"machine on UTC, Berlin past midnight", clock({23, 12, 2026}, 23, 30, utc), "12", "00",
         "Berlin", "Berlin.............. 12.00+1"},
        {"machine on UTC, Berlin past midnight", clock({23, 12, 2026}, 23, 30, utc), "12", "00",
         "New York", "New York............  6.00+1"},
        {"machine in New York", clock({23, 12, 2026}, 20, 15, new_york_winter), "01", "00",
         "Berlin", "Berlin..............  1.00+1"},
        {"machine in New York", clock({23, 12, 2026}, 20, 15, new_york_winter), "01", "00",
         "New York", "New York............ 19.00  "},
        {"typed without leading zeros", clock({15, 7, 2026}, 14, 22, mesz), "9", "5", "Tokio",
         "Tokio............... 16.05  "},
        {"typed with a blank", clock({15, 7, 2026}, 14, 22, mesz), " 9", "05", "Berlin",
         "Berlin..............  9.05  "},
        {"the hour the clocks skip", clock({29, 3, 2026}, 12, 0, mesz), "02", "30", "Berlin",
         "Berlin..............  3.30  "},
        {"the hour the clocks skip", clock({29, 3, 2026}, 12, 0, mesz), "02", "30", "London",
         "London..............  2.30  "},
        {"the hour the clocks repeat", clock({25, 10, 2026}, 12, 0, mez), "02", "30", "Berlin",
         "Berlin..............  2.30  "},
        {"the hour the clocks repeat", clock({25, 10, 2026}, 12, 0, mez), "02", "30", "London",
         "London..............  1.30  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.when) + ", " + std::string(c.city));
        const std::optional<std::int64_t> instant =
            own_time_utc_seconds(zones(), c.hour, c.minute, c.clock);
        // Must end the test on failure, since the instant is taken out of the optional next.
        ASSERT_TRUE(instant.has_value());
        EXPECT_EQ(row_at(c.city, *instant, c.clock.date), c.row);
    }
    // The reading is a good one, so it is the minute 60 alone that leaves the result empty.
    EXPECT_FALSE(own_time_utc_seconds(zones(), "5", "60", clock({23, 12, 2026}, 14, 22, mez)));
}

TEST(TrueZonesTest, SummerTimeIsBerlinsOffsetAboveItsStandardOne) {
    // Each change of the clocks is tested at its last minute before and its first minute after.
    // The reading of 31 December at 23:30 UTC is already 1 January in Berlin, so the year differs
    // between the two.
    const std::pair<LocalDateTime, bool> cases[] = {
        {clock({15, 1, 2026}, 12, 0, utc), false},   {clock({15, 7, 2026}, 12, 0, utc), true},
        {clock({29, 3, 2026}, 0, 59, utc), false},   {clock({29, 3, 2026}, 1, 0, utc), true},
        {clock({25, 10, 2026}, 0, 59, utc), true},   {clock({25, 10, 2026}, 1, 0, utc), false},
        {clock({31, 12, 2026}, 23, 30, utc), false}, {clock({15, 7, 2038}, 12, 0, utc), true},
        {clock({15, 7, 2400}, 12, 0, utc), true},
    };
    for (const auto& [reading, summer] : cases) {
        // The cases have no description, so the instant names them in a failure.
        SCOPED_TRACE(utc_seconds(reading));
        EXPECT_EQ(is_berlin_summer_time(zones(), utc_seconds(reading)), summer);
    }
}

}  // namespace
}  // namespace stundenring
