// The alert box's reading of its texts and its size rule, apart from drawing so they test alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stundenring {

struct AlertButton {
    std::string label;          // as shown, without the "_"
    std::uint8_t shortcut = 0;  // upper-case byte after "_", 0 when there is none
    int underlined = -1;        // index in label of the shortcut byte, -1 when none
};

struct AlertContent {
    int icon = 0;  // 0 none, 1 exclamation, 2 question, 3 stop
    std::vector<std::string> lines;
    std::vector<AlertButton> buttons;
};

inline constexpr std::size_t alert_text_limit = 750;
inline constexpr std::size_t alert_buttons_limit = 240;
inline constexpr std::size_t alert_max_lines = 16;
inline constexpr int alert_icon_width = 32;

// Lines split at "|" (a backslash makes the next byte plain), buttons split at "|" with
// "_" marking the shortcut; only the first 750 and 240 bytes count.
AlertContent parse_alert(int icon, std::string_view text, std::string_view buttons);

struct AlertSize {
    int width, height;  // pixels
};

// The box's size for a cell height, or nothing when it is too big to show.
std::optional<AlertSize> alert_size(const AlertContent& content, int cell_height);

// The button a key chooses, by its shortcut (the space bar is the shortcut of the first
// button without one), or 0.
int alert_shortcut_button(const AlertContent& content, std::uint8_t character);

// Where the parts of a shown box stand, in pixels; x values are multiples of 8 and text rows
// whole cells, so the texts stay readable as text.
struct AlertGeometry {
    int x, y, width, height;
    int text_x, first_row;  // pixel column and text row (from 1) of the first line
    int button_y, button_height, button_width, first_button_x, label_row;
    std::size_t longest_label;

    int button_x(int index) const { return first_button_x + index * (button_width + 8); }
};

// The box of that size in the middle of a screen of that height.
AlertGeometry alert_geometry(const AlertContent& content, AlertSize size, int cell_height,
                             int screen_height);

// The button a click at (x, y) chooses, from 1, or 0 when it is on none: inside a button's
// bevel. A box without buttons closes on any click, as if it had one.
int alert_clicked_button(const AlertContent& content, const AlertGeometry& box, int x, int y);

// What a key does to a box whose button `selected` (from 1, or the caller's default, which may
// be anything) is chosen: Return answers the selection (1 without buttons), Esc 0, a shortcut
// its button; Left and Right move the selection around the buttons.
struct AlertKeyResult {
    std::optional<int> answer;
    int selected;
};
AlertKeyResult alert_key(const AlertContent& content, int selected, std::uint8_t character,
                         std::uint8_t scan_code);

}  // namespace stundenring
