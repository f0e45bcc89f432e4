// The date and time screen: the old values, two prompts, and both set operations.
#include "screens/date_time.h"

#include <array>

#include "screens/frame.h"

namespace stundenring {

namespace {

// Umlauts are single code page 437 bytes (\x84 is ä), so each takes one column. A hex escape
// swallows any hex digit after it, so text continuing with a digit or a to f needs a split
// literal.
constexpr std::array<ScreenLine, 7> explanation = {{
    {4,
     "\x8E"
     "ndern von Systemdatum und -Uhrzeit des PC"},
    {6, "Mit diesem Programm \x84ndern Sie das betriebsinderne Datum sowie"},
    {7, "die Uhrzeit  Ihres Computers. Wollen Sie  die Zeit nur f\x81r ein"},
    {8, "par Sekunden \x84ndern, benutzen Sie im Menue den Punkt 2."},
    {10, "Geben  Sie bitte hinter den bisherigen  Systemdaten die neuen"},
    {11, "Daten ein. Beim Datum trennen Sie die einzelnen Angaben bitte"},
    {12, "durch Punkte, bei der Uhrzeit durch Doppelpunkte."},
}};

// Equal lengths line the old values up: printed from column 2, a 20-character label puts its value
// at column 22.
constexpr std::string_view old_date_label = "Altes Systemdatum:  ";
constexpr std::string_view old_time_label = "Alte Systemuhrzeit: ";
constexpr std::string_view date_prompt = "NEUES DATUM >>> ";
constexpr std::string_view time_prompt = "NEUE UHRZEIT >> ";
static_assert(old_date_label.size() == 20 && old_time_label.size() == 20);
// Printed from column 40, 16 characters fill columns 40 to 55.
static_assert(date_prompt.size() == 16 && time_prompt.size() == 16, "typing begins in column 56");

constexpr int magenta = 5;

}  // namespace

// The frame comes first because drawing it clears the screen. It leaves colour 3 selected, which
// the explanation and old values use before the prompts switch to magenta. The clock stays
// untouched until both lines have been typed.
ScreenId date_and_time(AppState& state, Console& console) {
    draw_frame(console, hint_input);
    print_screen_lines(console, explanation);
    console.print_at(2, 14, {old_date_label, console.clock_date()}, LineEnd::yes);
    console.print_at(2, 15, {old_time_label, console.clock_time()}, LineEnd::yes);
    console.set_color(magenta);
    console.print_at(40, 14, {date_prompt});
    console.input_line(state.new_date_text);
    console.print_at(40, 15, {time_prompt});
    console.input_line(state.new_time_text);
    // Both, the date first, whether or not the other was accepted.
    console.set_clock_date(state.new_date_text);
    console.set_clock_time(state.new_time_text);
    // The main screen follows whatever the two set calls made of the text.
    return ScreenId::main_screen_entry;
}

}  // namespace stundenring
