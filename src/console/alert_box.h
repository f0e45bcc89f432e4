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

}  // namespace stundenring
