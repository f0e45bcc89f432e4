// The own-time entry screen and the end of the run.
#include "screens/own_time.h"

#include <array>

#include "console/clock_text.h"
#include "console/text.h"
#include "core/true_zones.h"
#include "screens/frame.h"

namespace stundenring {

namespace {

// Asks for an hour and a minute and turns the two lines into the state an own-time run starts
// from. own_time_entry draws the frame and the explanation, reads both inputs, then takes one
// clock reading to complete them. The typed texts are joined as they stand, without a check here,
// and control passes to the main screen's redraw. clock_restore leads to the main screen's entry
// instead and touches neither state nor console.
constexpr std::array<ScreenLine, 7> explanation = {{
    {8, "Stundenring mit neuem Datum"},
    {10, "Mit diesem  Menuepunkt k\x94nnen Sie eine neue Uhrzeit eingeben."},
    {11, "Diese beeinflu\xE1t jedoch nicht die Systemzeit Ihres Computers!"},
    {12, "Nach 20 Sekunden gelangen Sie automatisch wieder zur Weltzeit"},
    {13, "und zur vorherigen Systemzeit Ihres PC."},
    {15, "ACHTUNG: Die  Stunden und  Minuten m\x81ssen  immer  zweistellig  "},
    {16, "eingegeben werden; Beispiele 02 oder 00 oder 12 oder 23 ..."},
}};

constexpr std::string_view hour_prompt = "Bitte neue Zeit eingeben STUNDE = ";
constexpr std::string_view minute_prompt = "                        MINUTEN = ";
static_assert(hour_prompt.size() == 34 && minute_prompt.size() == 34,
              "both inputs begin in column 36");

constexpr int magenta = 5;

}  // namespace

ScreenId own_time_entry(AppState& state, Console& console) {
    draw_frame(console, hint_input);
    print_screen_lines(console, explanation);
    state.display_mode = 1;
    console.set_color(magenta);
    console.print_at(2, 19, {hour_prompt});
    console.input_line(state.typed_hour);
    console.print_at(2, 20, {minute_prompt});
    console.input_line(state.typed_minute);
    // Read after both prompts, since typing takes time; the one reading serves the seconds and the
    // UTC moment alike.
    const LocalDateTime entered = console.clock_reading();
    state.saved_clock = time_text(entered.time);
    if (state.true_zones != nullptr) {
        state.own_time_utc_seconds =
            own_time_utc_seconds(*state.true_zones, state.typed_hour, state.typed_minute, entered);
    }
    state.entered_time = state.typed_hour;
    state.entered_time += ':';
    state.entered_time += state.typed_minute;
    state.entered_time += ':';
    // Typed 07 and 30 at a clock time of 12:34:56 give 07:30:56.
    state.entered_time += text_right(state.saved_clock, 2);
    return ScreenId::main_screen_redraw;
}

ScreenId clock_restore(AppState&, Console&) {
    return ScreenId::main_screen_entry;
}

}  // namespace stundenring
