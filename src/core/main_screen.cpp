// The main screen's entries and its cycle: one poll, one pause, the header time, one city row.
#include "core/main_screen.h"

#include <array>
#include <cassert>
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

constexpr double own_time_passes = 130;

// What a pass of the main cycle reads and prints: the one description that the awake pass, the
// replay of the passes a sleep went through and the outlook (which coming passes change
// nothing) share. A pass, in order:
//   - in an own-time run counts itself (counts_passes), and the last ends the run;
//   - in the live overview polls a key (polls_keys), and a space leaves for the menu;
//   - reads the clock; what the pass prints follows from that reading alone (PassPicture);
//   - pauses for pass_pause_ticks;
//   - prints (print_pass): on a new day the header's date and, with true local times, every
//     row drawn so far again; the header's time from a reading of its own; its row.
// A new screen element the cycle prints is declared here, beside the row and the header's date:
//   1. what its picture depends on, as a field of PassPicture that pass_picture fills in;
//   2. printed in print_pass, which the awake pass and the replay both run and which notes in
//      CycleView what the screen now shows;
//   3. compared in leaves_unchanged, so that a coming pass that would show it otherwise wakes.
// A pass that reads anything but the clock and the keyboard cannot be replayed: leaves_unchanged
// says false for it. An element left out makes the quiet-pass differential test fail with a
// message that names this place.

// An own-time run counts its passes; the last ends it.
bool counts_passes(const AppState& state) {
    return state.display_mode == 2;
}

// The own-time run (display mode 1 becomes 2 at the redraw) polls none.
bool polls_keys(const AppState& state) {
    return state.display_mode != 1 && state.display_mode != 2;
}

// Everything a city row's text depends on besides its place: a row printed from an equal
// source shows the same.
struct RowSource {
    std::string time;  // the pass's time text up to the minutes, or the own time's
    CalendarDate date;
    int utc_offset_seconds = 0;
    CalendarDate header_date;
    bool operator==(const RowSource&) const = default;
};

// What a pass prints, from the clock reading it takes before its pause; the header's time
// alone comes from a reading at its end.
struct PassPicture {
    std::string time;  // the reading's "hh:mm:ss", or the own time's
    // With true local times: the instant the rows show, unless it is an own time that is no
    // time of day, and the date they count from, the reading's.
    std::optional<std::int64_t> utc;
    std::optional<CalendarDate> today;
    bool new_day = false;  // the header's date changes to today
    int row = 0;           // the city row the pass prints
    RowSource row_source;
};

// What the cycle has put on the screen: the header's date and the last reading of its time,
// and each row's source since the redraw.
struct CycleView {
    CalendarDate header_date;
    Console::TimedReading header;
    std::array<std::optional<RowSource>, city_count> rows;
};

// The picture of a pass that reads `reading` and prints `row`. With true local times the instant
// the rows show comes from that one reading, or is the own time's, and the date they count from
// is its date.
PassPicture pass_picture(const AppState& state, const CycleView& view, const LocalDateTime& reading,
                         int row) {
    PassPicture picture;
    picture.row = row;
    if (state.true_zones == nullptr) {
        picture.time = state.display_mode > 0 ? state.entered_time : time_text(reading.time);
    } else {
        picture.today = reading.date;
        if (state.display_mode > 0) {
            picture.utc = state.own_time_utc_seconds;
            picture.time = state.entered_time;
        } else {
            picture.utc = utc_seconds(reading);
            picture.time = time_text(reading.time);
        }
    }
    picture.new_day = picture.today && *picture.today != view.header_date;
    picture.row_source =
        RowSource{text_left(picture.time, 5), reading.date, reading.utc_offset_seconds,
                  picture.today.value_or(view.header_date)};
    return picture;
}

// Whether a pass with this picture leaves the screen as it is, its header's time aside
// (passes_to_sleep foresees that). The first pass of a new day, or of the day before after a
// clock set back, reprints the header's date whatever its row shows; a row after the last of
// the places stays empty.
bool leaves_unchanged(const AppState& state, const CycleView& view, const PassPicture& picture) {
    if (picture.new_day) return false;
    const int places = state.true_zones ? state.true_zones->place_count() : city_count;
    return picture.row >= places ||
           view.rows[static_cast<std::size_t>(picture.row)] == picture.row_source;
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

// Prints a pass's picture and sets the state as the pass does; the header's time is read
// afresh when `reads_header`, else it is the last reading's. With true local times the
// header's date follows the clock, so that no row is marked against a day gone by.
void print_pass(AppState& state, Console& console, CycleView& view, const PassPicture& picture,
                bool reads_header) {
    state.hour_text = text_left(picture.time, 2);
    state.minute_text = text_mid(picture.time, 4, 2);
    state.current_hour = text_to_number(state.hour_text);
    if (picture.new_day) {
        view.header_date = *picture.today;
        refresh_header_date(console, view.header_date);
        if (picture.utc) {
            redraw_rows_for_new_date(state, console, view,
                                     ShownMoment{*picture.utc, view.header_date},
                                     picture.row_source);
        }
    }
    if (picture.utc) {
        select_city_at(state, *state.true_zones, ShownMoment{*picture.utc, view.header_date});
    } else {
        select_city(state);  // also for an own time that is no time of day
    }
    if (reads_header) view.header = console.timed_reading();
    refresh_header_time(console, view.header.wall.time);
    print_city_row(state, console);
    view.rows[static_cast<std::size_t>(picture.row)] = picture.row_source;
    state.city_index += 1;
    if (state.city_index == city_count) state.city_index = 0;
}

// One pass of the main cycle, awake; false with the screen to leave for.
bool awake_pass(AppState& state, Console& console, CycleView& view, ScreenId& next) {
    if (counts_passes(state)) {
        state.pass_count += 1;
        if (state.pass_count == own_time_passes) {
            next = ScreenId::clock_restore;
            return false;
        }
    }
    if (polls_keys(state)) {
        state.last_key = console.poll_key();
        if (state.last_key == " ") {
            next = ScreenId::main_menu;
            return false;
        }
    }
    const PassPicture picture =
        pass_picture(state, view, console.clock_reading(), static_cast<int>(state.city_index));
    console.pause_ticks(pass_pause_ticks);
    print_pass(state, console, view, picture, true);
    return true;
}

// Sets the state and the screen as the `passes` a sleep went through would have, from what the
// outlook knew: each read the clock in the header's second, none found a key (one ends the sleep
// at the pass end after it), none ended the run, and only the last reads the header afresh.
void replay_passes(AppState& state, Console& console, CycleView& view, int passes) {
    const LocalDateTime reading = view.header.wall;
    for (int pass = 1; pass <= passes; ++pass) {
        if (counts_passes(state)) {
            state.pass_count += 1;
            assert(state.pass_count < own_time_passes - 1 &&
                   "a sleep ends before the own-time run's last pass, which stands awake");
        }
        if (polls_keys(state)) state.last_key.clear();
        const PassPicture picture =
            pass_picture(state, view, reading, static_cast<int>(state.city_index));
        assert(!picture.new_day && "the first pass of a new day wakes: it reprints the date");
        assert((pass == passes || leaves_unchanged(state, view, picture)) &&
               "only the last pass a sleep went through may print anew: the screen kept the "
               "others' picture");
        print_pass(state, console, view, picture, pass == passes);
    }
}

// Where the cycle stands after a pass, for the choice of the passes to sleep through: each pass
// slept through prints the picture of the header's reading.
PassOutlook outlook(const AppState& state, Console& console, const CycleView& view) {
    PassOutlook outlook;
    outlook.tick = console.tick_count();
    outlook.next_second_ns = view.header.at_ns + 1'000'000'000 - view.header.wall.second_ns;
    outlook.doubt_ns = Console::reading_doubt_ns;
    outlook.next_city = static_cast<int>(state.city_index);
    for (int row = 0; row < city_count; ++row)
        outlook.row_current[static_cast<std::size_t>(row)] =
            leaves_unchanged(state, view, pass_picture(state, view, view.header.wall, row));
    if (counts_passes(state))
        outlook.ending_pass = static_cast<int>(own_time_passes - state.pass_count);
    outlook.key_waiting = polls_keys(state) && console.key_waiting();
    outlook.break_flag = console.break_flag();
    return outlook;
}

// Sleeps through the coming passes that change nothing and then replays them, so that only the
// passes that can show something new wake the program. False when it did not sleep; else it
// ended at a pass end, from where it may sleep again.
bool sleep_through_quiet_passes(AppState& state, Console& console, CycleView& view) {
    if (!console.sleeps_through_quiet_passes()) return false;
    const int passes = passes_to_sleep(outlook(state, console, view));
    if (passes < 2) return false;  // one pass is one wake-up either way
    const std::int64_t from = console.tick_count();
    const std::int64_t until = from + pass_ticks * passes;
    const std::int64_t reached =
        console.sleep_through_passes(from, pass_ticks, until, polls_keys(state));
    assert(reached >= from && reached <= until && (reached - from) % pass_ticks == 0 &&
           "a sleep ends at a pass end of its grid, at the latest at the one it was planned for");
    const auto slept = static_cast<int>((reached - from) / pass_ticks);
    replay_passes(state, console, view, slept);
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
    while (awake_pass(state, console, view, next)) {
        while (sleep_through_quiet_passes(state, console, view)) {
        }
    }
    return next;
}

}  // namespace stundenring
