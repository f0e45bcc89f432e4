// What the browser's key presses mean to the console: pure translations, tested as tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/scan_codes.h"

namespace stundenring::web {

// Keys without a character, by KeyboardEvent.code (the key's place, the same on every layout):
// the PC scan code. The keypad's second meanings come here too: with Num Lock on, the browser
// names the digit in KeyboardEvent.key instead, which is a character. No screen gives a
// function key a meaning, so they all stay the browser's (F5 reloads, F12 its tools); F11 is
// full screen.
inline constexpr std::array<std::pair<std::string_view, std::uint8_t>, 20> scan_code_table = {{
    // KeyboardEvent.code     PC scan code
    {"ArrowLeft", scan::left},   {"ArrowRight", scan::right},  {"ArrowUp", scan::up},
    {"ArrowDown", scan::down},   {"Home", scan::home},         {"End", scan::end},
    {"PageUp", scan::page_up},   {"PageDown", scan::page_down}, {"Insert", scan::insert},
    {"Delete", scan::del},
    {"Numpad7", scan::home},     {"Numpad8", scan::up},        {"Numpad9", scan::page_up},
    {"Numpad4", scan::left},     {"Numpad6", scan::right},     {"Numpad1", scan::end},
    {"Numpad2", scan::down},     {"Numpad3", scan::page_down}, {"Numpad0", scan::insert},
    {"NumpadDecimal", scan::del},
}};
static_assert(scan_code_table.size() == 20);

// Keys whose character the browser names by a word in KeyboardEvent.key: their PC character.
// Tab is the browser's: it moves the focus off the page, so that a keyboard alone can leave it.
inline constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> control_key_table = {{
    // KeyboardEvent.code     character
    {"Enter", 13},
    {"NumpadEnter", 13},
    {"Escape", 27},
    {"Backspace", 8},
}};
static_assert(control_key_table.size() == 4);

struct Modifiers {
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool shift = false;
};

struct KeyAction {
    // pass: the browser keeps the key (its shortcuts); ignore: the page takes it and the
    // program sees nothing; key: a key for the keyboard buffer.
    enum Kind { pass, ignore, key, break_request, toggle_full_screen } kind = pass;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    bool operator==(const KeyAction&) const = default;
    // Whether the browser's own meaning of the key (scrolling, leaving the page, moving the
    // focus) is to be stopped.
    bool taken() const { return kind != pass; }
};

// A key press (keydown): KeyboardEvent.key as UTF-8, KeyboardEvent.code, the modifiers.
KeyAction translate_key_down(std::string_view key, std::string_view code, Modifiers modifiers);

// A pasted text as the keys that type it: CP437 characters, each line end (CR, LF or both) as
// Return; what CP437 cannot show and other control characters are left out.
std::string paste_keys(std::string_view utf8);

}  // namespace stundenring::web
