// Fuzzes the reading of typed times and dates, and setting the clock from them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "console/clock_text.h"
#include "console/console.h"
#include "fuzz_support.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::fuzz {
namespace {

const LocalDateTime start{CalendarDate{24, 12, 1995}, TimeOfDay{14, 7, 31, 0}};

// Valid by the calendar itself, not by the reader's own month table.
bool is_calendar_date(const CalendarDate& date) {
    using namespace std::chrono;
    // chrono keeps day and month in a byte: out of range they would wrap into range.
    if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12) return false;
    return year_month_day{year{date.year}, month{static_cast<unsigned>(date.month)},
                          day{static_cast<unsigned>(date.day)}}
        .ok();
}

void check_time(Console& console, VirtualMachine& machine, std::string_view text) {
    const auto time = read_clock_time(text);
    require(!text.empty() || !time, "the empty time text is refused", quoted(text));
    const std::size_t sets = machine.clock_sets().size();
    machine.set_wall_clock(start);
    console.set_clock_time(text);
    if (!time) {
        require(machine.local_time() == start && machine.clock_sets().size() == sets,
                "a refused time leaves the clock as it was", quoted(text));
        return;
    }
    require(time->hour >= 0 && time->hour <= 23 && time->minute >= 0 && time->minute <= 59 &&
                time->second >= 0 && time->second <= 59 && time->hundredths >= 0 &&
                time->hundredths <= 99,
            "an accepted time has valid fields", quoted(text));
    require(console.clock_time() == time_text(*time), "the clock shows the time set",
            quoted(text) + " shows " + console.clock_time());
    require(console.clock_date() == date_text(start.date), "setting the time keeps the date",
            quoted(text));
    require(machine.clock_sets().size() == sets + 1, "one set for one accepted time", quoted(text));
    const TimeOfDay whole{time->hour, time->minute, time->second, 0};
    require(read_clock_time(time_text(*time)) == whole, "the clock's own text reads back",
            time_text(*time));
}

void check_date(Console& console, VirtualMachine& machine, std::string_view text) {
    const auto date = read_clock_date(text);
    const std::size_t sets = machine.clock_sets().size();
    machine.set_wall_clock(start);
    console.set_clock_date(text);
    if (!date) {
        require(machine.local_time() == start && machine.clock_sets().size() == sets,
                "a refused date leaves the clock as it was", quoted(text));
        return;
    }
    require(is_calendar_date(*date) && date->year >= 1980 && date->year <= 2099,
            "an accepted date is a calendar day of 1980-2099",
            quoted(text) + " gave " + date_text(*date));
    require(console.clock_date() == date_text(*date), "the clock shows the date set",
            quoted(text) + " shows " + console.clock_date());
    require(console.clock_time() == time_text(start.time), "setting the date keeps the time",
            quoted(text));
    require(machine.clock_sets().size() == sets + 1, "one set for one accepted date", quoted(text));
    require(read_clock_date(date_text(*date)) == date, "the clock's own text reads back",
            date_text(*date));
}

}  // namespace
}  // namespace stundenring::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring;
    // A machine for many inputs, as making one costs more than a check; the checks set its
    // wall clock before each use, and a new one comes before its record of sets grows large.
    struct Clock {
        VirtualMachine machine;
        Console console{machine};
    };
    static std::unique_ptr<Clock> clock;
    if (!clock || clock->machine.clock_sets().size() > 4096) clock = std::make_unique<Clock>();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::check_time(clock->console, clock->machine, text);
    fuzz::check_date(clock->console, clock->machine, text);
    return 0;
}
