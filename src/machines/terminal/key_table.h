// What the terminal's keys and clicks mean to the console: pure translations, tested as tables.
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/scan_codes.h"

namespace stundenring::terminal {

// Keys without a character: curses key code, PC scan code.
inline constexpr std::array<std::pair<int, std::uint8_t>, 28> scan_code_table = {{
    // curses key   scan code
    {KEY_LEFT, scan::left},
    {KEY_RIGHT, scan::right},
    {KEY_UP, scan::up},
    {KEY_DOWN, scan::down},
    {KEY_HOME, scan::home},
    {KEY_END, scan::end},
    {KEY_PPAGE, scan::page_up},
    {KEY_NPAGE, scan::page_down},
    {KEY_IC, scan::insert},
    {KEY_DC, scan::del},
    // The keypad's corners, and Find/Select that some terminals send for Home/End.
    {KEY_A1, scan::home},
    {KEY_C1, scan::end},
    {KEY_A3, scan::page_up},
    {KEY_C3, scan::page_down},
    {KEY_FIND, scan::home},
    {KEY_SELECT, scan::end},
    {KEY_F(1), scan::f1},
    {KEY_F(2), scan::f2},
    {KEY_F(3), scan::f3},
    {KEY_F(4), scan::f4},
    {KEY_F(5), scan::f5},
    {KEY_F(6), scan::f6},
    {KEY_F(7), scan::f7},
    {KEY_F(8), scan::f8},
    {KEY_F(9), scan::f9},
    {KEY_F(10), scan::f10},
    {KEY_F(11), scan::f11},
    {KEY_F(12), scan::f12},
}};
static_assert(scan_code_table.size() == 28);

// Sequences that terminals send for Home and End without terminfo saying so (tmux with
// TERM=xterm-256color sends ESC[1~ and ESC[4~): sequence, curses key code it stands for.
inline constexpr std::array<std::pair<std::string_view, int>, 8> extra_key_sequences = {{
    // sequence    key
    {"\033[1~", KEY_HOME},
    {"\033[4~", KEY_END},
    {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END},
    {"\033[H", KEY_HOME},
    {"\033[F", KEY_END},
    {"\033OH", KEY_HOME},
    {"\033OF", KEY_END},
}};
static_assert(extra_key_sequences.size() == 8);

struct KeyInput {
    enum Kind { none, key, break_request } kind = none;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    bool operator==(const KeyInput&) const = default;
};

// A key code from wget_wch's KEY_CODE_YES (mouse and resize are not keys).
KeyInput translate_key_code(int key_code);
// A character from wget_wch: a CP437 byte, Ctrl+C as the break, or nothing CP437 can show.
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
