// What the terminal's keys and clicks mean to the console: pure translations, tested as tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "console/scan_codes.h"

namespace stundenring::terminal {

// Keys sent as CSI n ~ (vt220, xterm, rxvt, PuTTY): n, PC scan code.
// clang-format off
inline constexpr std::array<std::pair<int, std::uint8_t>, 20> tilde_keys = {{
    // n   scan code
    {1, scan::home},  // also Find
    {2, scan::insert},
    {3, scan::del},
    {4, scan::end},  // also Select
    {5, scan::page_up},
    {6, scan::page_down},
    {7, scan::home},  // rxvt
    {8, scan::end},   // rxvt
    {11, scan::f1},   // PuTTY and rxvt
    {12, scan::f2},
    {13, scan::f3},
    {14, scan::f4},
    {15, scan::f5},
    {17, scan::f6},
    {18, scan::f7},
    {19, scan::f8},
    {20, scan::f9},
    {21, scan::f10},
    {23, scan::f11},
    {24, scan::f12},
}};
// clang-format on
static_assert(tilde_keys.size() == 20);

// Keys sent as CSI or SS3 and a letter, either with the parameters "1;m" for modifiers or
// without: final byte, PC scan code.
inline constexpr std::array<std::pair<char, std::uint8_t>, 10> letter_keys = {{
    // final  scan code
    {'A', scan::up},
    {'B', scan::down},
    {'C', scan::right},
    {'D', scan::left},
    {'H', scan::home},
    {'F', scan::end},
    {'P', scan::f1},
    {'Q', scan::f2},
    {'R', scan::f3},
    {'S', scan::f4},
}};
static_assert(letter_keys.size() == 10);

// The keypad's corners in application mode, sent as SS3 and a letter: final byte, scan code.
inline constexpr std::array<std::pair<char, std::uint8_t>, 4> keypad_keys = {{
    // final  scan code
    {'w', scan::home},
    {'y', scan::page_up},
    {'q', scan::end},
    {'s', scan::page_down},
}};
static_assert(keypad_keys.size() == 4);

// The Linux console's F1-F5, sent as CSI [ and a letter: final byte, scan code.
inline constexpr std::array<std::pair<char, std::uint8_t>, 5> linux_console_keys = {{
    // final  scan code
    {'A', scan::f1},
    {'B', scan::f2},
    {'C', scan::f3},
    {'D', scan::f4},
    {'E', scan::f5},
}};
static_assert(linux_console_keys.size() == 5);

struct KeyInput {
    enum Kind { none, key, break_request, suspend_request } kind = none;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    bool operator==(const KeyInput&) const = default;
};

// A character the terminal sent (a decoded code point): a CP437 byte, Ctrl+C as the break,
// Ctrl+Z as the suspend key (its character beside it), or nothing CP437 can show.
KeyInput translate_character(char32_t character);

struct MouseInput {
    int x, y;  // framebuffer pixel at the centre of the cell
    bool left_button;
    bool operator==(const MouseInput&) const = default;
};

// A press or release of the left button on the terminal cell (column, row), counted from 0,
// over a framebuffer of `rows` cells of `cell_height` pixels. A press outside the framebuffer
// is dropped; a release there counts at the nearest cell, so no button stays held.
std::optional<MouseInput> translate_click(int column, int row, bool pressed, int rows,
                                          int cell_height);

}  // namespace stundenring::terminal
