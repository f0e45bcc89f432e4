// The main screen's entries and its cycle: one poll, one pause, the header time, one city row.
#include "core/main_screen.h"

#include <array>
#include <optional>

#include "console/clock_text.h"
#include "console/text.h"
#include "core/city_row.h"
#include "core/city_table.h"
#include "core/quiet_passes.h"
#include "core/true_zones.h"
#include "screens/frame.h"

namespace stundenring {

namespace {

constexpr int ticks_per_pass = 2;  // the pause ends at the third tick, so a pass is 3 ticks
constexpr double own_time_passes = 130;

// Everything a city row's text depends on besides its place: a row printed from an equal
// source shows the same.
struct RowSource {
    std::string time;  // the pass's time text up to the minutes, or the own time's
    CalendarDate date;
    int utc_offset_seconds = 0;
    CalendarDate header_date;
    bool operator==(const RowSource&) const = default;
};

// What the cycle has put on the screen: the header's date and the last reading of its time,
// and each row's source since the redraw.
struct CycleView {
    CalendarDate header_date;
    Console::TimedReading header;
    std::array<std::optional<RowSource>, city_count> rows;
};

// A pass the cycle slept through, or the one that ends such a sleep: its readings are the one
// the header shows (whose second holds for it), but the last reads the header's afresh.
struct SleptPass {
    LocalDateTime reading;
    bool reads_header;
};

// The time text of a pass from its reading. With true local times the instant the rows show
// comes from that one reading, or is the own time's, and the date they count from is its date.
std::string pass_time(const AppState& state, const LocalDateTime& reading,
                      std::optional<std::int64_t>& utc, std::optional<CalendarDate>& today) {
    if (state.true_zones == nullptr) {
        return state.display_mode > 0 ? state.entered_time : time_text(reading.time);
    }
    today = reading.date;
    if (state.display_mode > 0) {
        utc = state.own_time_utc_seconds;
        return state.entered_time;
    }
    utc = utc_seconds(reading);
    return time_text(reading.time);
}

RowSource row_source(const std::string& time, const LocalDateTime& reading,
                     const CalendarDate& header_date) {
    return RowSource{text_left(time, 5), reading.date, reading.utc_offset_seconds, header_date};
}

// With true local times every row drawn against the header's old date would state a wrong
// date under the new one, whatever its marker: each is drawn again at once, at the pass's
// moment, before the pass's own row.
void redraw_rows_for_new_date(AppState& state, Console& console, CycleView& view,
                              const ShownMoment& moment, const RowSource& source) {
    const double own_index = state.city_index;
    for (int index = 0; index < city_count; ++index) {
        std::optional<RowSource>& drawn = view.rows[static_cast<std::size_t>(index)];
        if (index == own_index || !drawn) continue;
        state.city_index = index;  // the row being printed, as for the pass's own
        select_city_at(state, *state.true_zones, moment);
        print_city_row(state, console);
        drawn = source;
    }
    state.city_index = own_index;
}

// One pass of the main cycle; false with the screen to leave for. With true local times the
// header's date follows the clock, so that no row is marked against a day gone by.
bool run_pass(AppState& state, Console& console, CycleView& view, ScreenId& next,
              const SleptPass* slept = nullptr) {
    if (state.display_mode == 2) {
        state.pass_count += 1;
        if (state.pass_count == own_time_passes) {
            next = ScreenId::clock_restore;
            return false;
        }
    }
    if (state.display_mode != 1 && state.display_mode != 2) {
        // A sleep ends at the pass after a key came: the polls it slept through found none.
        state.last_key = slept ? std::string() : console.poll_key();
        if (state.last_key == " ") {
            next = ScreenId::main_menu;
            return false;
        }
    }
    const LocalDateTime reading = slept ? slept->reading : console.clock_reading();
    std::optional<std::int64_t> utc;
    std::optional<CalendarDate> today;
    const std::string time = pass_time(state, reading, utc, today);
    const bool new_day = today && *today != view.header_date;
    if (new_day) view.header_date = *today;
    state.hour_text = text_left(time, 2);
    state.minute_text = text_mid(time, 4, 2);
    state.current_hour = text_to_number(state.hour_text);
    if (!slept) console.pause_ticks(ticks_per_pass);
    const RowSource source = row_source(time, reading, view.header_date);
    if (new_day) {
        refresh_header_date(console, view.header_date);
        if (utc) {
            redraw_rows_for_new_date(state, console, view, ShownMoment{*utc, view.header_date},
                                     source);
        }
    }
    if (utc) {
        select_city_at(state, *state.true_zones, ShownMoment{*utc, view.header_date});
    } else {
        select_city(state);  // also for an own time that is no time of day
    }
    if (!slept || slept->reads_header) view.header = console.timed_reading();
    refresh_header_time(console, view.header.wall.time);
    print_city_row(state, console);
    view.rows[static_cast<std::size_t>(state.city_index)] = source;
    state.city_index += 1;
    if (state.city_index == city_count) state.city_index = 0;
    return true;
}

// Where the cycle stands after a pass, for the choice of the passes to sleep through.
PassOutlook outlook(const AppState& state, Console& console, const CycleView& view) {
    PassOutlook outlook;
    outlook.tick = console.tick_count();
    outlook.next_second_ns = view.header.at_ns + 1'000'000'000 - view.header.wall.second_ns;
    outlook.doubt_ns = Console::reading_doubt_ns;
    outlook.next_city = static_cast<int>(state.city_index);
    std::optional<std::int64_t> utc;
    std::optional<CalendarDate> today;
    const std::string time = pass_time(state, view.header.wall, utc, today);
    const RowSource source = row_source(time, view.header.wall, today.value_or(view.header_date));
    // The first pass of a new day, or of the day before after a clock set back, reprints the
    // header's date whatever its row shows; a row after the last of the places stays empty.
    const int places = state.true_zones ? state.true_zones->place_count() : city_count;
    const bool new_day = today && *today != view.header_date;
    for (int row = 0; row < city_count; ++row)
        outlook.row_current[row] = !new_day && (row >= places || view.rows[row] == source);
    if (state.display_mode == 2)
        outlook.ending_pass = static_cast<int>(own_time_passes - state.pass_count);
    outlook.key_waiting = state.display_mode == 0 && console.key_waiting();  // the run polls none
    outlook.break_flag = console.break_flag();
    return outlook;
}

// Sleeps through the coming passes that change nothing and then sets the state as they would
// have, so that only the passes that can show something new wake the program. False when it
// did not sleep; else it ended at a pass end, from where it may sleep again.
bool sleep_through_quiet_passes(AppState& state, Console& console, CycleView& view) {
    if (!console.sleeps_through_quiet_passes()) return false;
    const int passes = passes_to_sleep(outlook(state, console, view));
    if (passes < 2) return false;  // one pass is one wake-up either way
    const std::int64_t from = console.tick_count();
    const std::int64_t reached = console.sleep_through_passes(
        from, ticks_per_pass + 1, from + (ticks_per_pass + 1) * passes, state.display_mode == 0);
    const auto slept = static_cast<int>((reached - from) / (ticks_per_pass + 1));
    const LocalDateTime reading = view.header.wall;
    ScreenId unused = ScreenId::main_screen_entry;
    for (int pass = 1; pass <= slept; ++pass) {
        const SleptPass slept_pass{reading, pass == slept};
        run_pass(state, console, view, unused, &slept_pass);
    }
    return slept > 0;
}

}  // namespace

ScreenId start_up(Console& console) {
    console.set_screen_mode(0x10);
    return ScreenId::main_screen_entry;
}

ScreenId main_screen_entry(AppState& state) {
    state.display_mode = 0;
    state.pass_count = 0;
    return ScreenId::main_screen_redraw;
}

ScreenId main_screen_redraw(AppState& state, Console& console) {
    CycleView view;
    view.header_date = draw_frame(console, state.display_mode > 0 ? hint_wait : hint_live);
    if (state.display_mode == 1) {
        show_own_time_banner(state, console);
        state.display_mode = 2;
    }
    state.city_index = 0;
    state.pass_count = 0;
    ScreenId next = ScreenId::main_screen_entry;
    while (run_pass(state, console, view, next)) {
        while (sleep_through_quiet_passes(state, console, view)) {
        }
    }
    return next;
}

}  // namespace stundenring
