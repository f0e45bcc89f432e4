// The frame shared by the main screen, the menu and the two input screens.
#pragma once

#include <span>
#include <string_view>

#include "console/console.h"
#include "core/app_state.h"

namespace stundenring {

// Each hint is one 76-character text: 60 blanks, then the 16 characters that show.
inline constexpr std::string_view hint_live =
    "                                                            Menue?=LEERTASTE";
inline constexpr std::string_view hint_wait =
    "                                                            BITTE WARTEN !!!";
inline constexpr std::string_view hint_menu =
    "                                                            Bitte ausw\x84hlen!";
inline constexpr std::string_view hint_input =
    "                                                            ******=*********";

// The column where a hint's visible text begins.
inline constexpr int hint_text_column = 62;

// Clears the screen and draws hint line, title with date, upper rule, time and lower rule.
// Leaves colour 3 selected. Returns the date the title shows.
CalendarDate draw_frame(Console& console, std::string_view hint);

// "Angenommene Ortszeit (MEZ): " and the first five characters of entered_time, at row 4;
// with true local times "(MESZ)" for an own time in Berlin's summer time.
void show_own_time_banner(AppState& state, Console& console);

// Reprints the title with the date in colour 3.
void refresh_header_date(Console& console, const CalendarDate& date);

// Reprints the header time in colour 3: the clock's, or that of a reading taken.
void refresh_header_time(Console& console);
void refresh_header_time(Console& console, const TimeOfDay& time);

// A fixed line of a screen's text, printed at column 2 of its row with a line end.
struct ScreenLine {
    int row;
    std::string_view text;
};
void print_screen_lines(Console& console, std::span<const ScreenLine> lines);

}  // namespace stundenring
