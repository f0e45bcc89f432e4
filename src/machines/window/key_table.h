// What the window's key presses mean to the console: pure translations, tested as tables.
#pragma once

#include <SDL_keyboard.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/scan_codes.h"

namespace stundenring::window {

// Keys without a character: SDL scan code, PC scan code. Scan codes name places on the
// keyboard, so these keys work alike on every layout.
inline constexpr std::array<std::pair<SDL_Scancode, std::uint8_t>, 22> scan_code_table = {{
    // SDL scan code          PC scan code
    {SDL_SCANCODE_LEFT, scan::left},      {SDL_SCANCODE_RIGHT, scan::right},
    {SDL_SCANCODE_UP, scan::up},          {SDL_SCANCODE_DOWN, scan::down},
    {SDL_SCANCODE_HOME, scan::home},      {SDL_SCANCODE_END, scan::end},
    {SDL_SCANCODE_PAGEUP, scan::page_up}, {SDL_SCANCODE_PAGEDOWN, scan::page_down},
    {SDL_SCANCODE_INSERT, scan::insert},  {SDL_SCANCODE_DELETE, scan::del},
    {SDL_SCANCODE_F1, scan::f1},          {SDL_SCANCODE_F2, scan::f2},
    {SDL_SCANCODE_F3, scan::f3},          {SDL_SCANCODE_F4, scan::f4},
    {SDL_SCANCODE_F5, scan::f5},          {SDL_SCANCODE_F6, scan::f6},
    {SDL_SCANCODE_F7, scan::f7},          {SDL_SCANCODE_F8, scan::f8},
    {SDL_SCANCODE_F9, scan::f9},          {SDL_SCANCODE_F10, scan::f10},
    {SDL_SCANCODE_F11, scan::f11},        {SDL_SCANCODE_F12, scan::f12},
}};
static_assert(scan_code_table.size() == 22);

// The keypad's second meanings while Num Lock is off: SDL scan code, PC scan code. With Num
// Lock on, the digits arrive as text instead.
inline constexpr std::array<std::pair<SDL_Scancode, std::uint8_t>, 10> keypad_table = {{
    // SDL scan code          PC scan code
    {SDL_SCANCODE_KP_7, scan::home},
    {SDL_SCANCODE_KP_8, scan::up},
    {SDL_SCANCODE_KP_9, scan::page_up},
    {SDL_SCANCODE_KP_4, scan::left},
    {SDL_SCANCODE_KP_6, scan::right},
    {SDL_SCANCODE_KP_1, scan::end},
    {SDL_SCANCODE_KP_2, scan::down},
    {SDL_SCANCODE_KP_3, scan::page_down},
    {SDL_SCANCODE_KP_0, scan::insert},
    {SDL_SCANCODE_KP_PERIOD, scan::del},
}};
static_assert(keypad_table.size() == 10);

// Keys whose character never comes as text input: SDL scan code, PC character.
inline constexpr std::array<std::pair<SDL_Scancode, std::uint8_t>, 5> control_key_table = {{
    // SDL scan code          character
    {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_TAB, 9},
}};
static_assert(control_key_table.size() == 5);

struct KeyAction {
    enum Kind { none, key, break_request, toggle_full_screen } kind = none;
    std::uint8_t character = 0;
    std::uint8_t scan_code = 0;
    bool operator==(const KeyAction&) const = default;
};

// A key press (SDL_KEYDOWN): its place, its meaning on the current layout, the modifiers.
// Printable characters are not taken from here but from the text input that follows.
KeyAction translate_key_down(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);

// A text input (SDL_TEXTINPUT) after the key press it came with: when the press held Ctrl or
// Alt and the text is only that key's own character, it is that combination, not typed text:
// Alt then gives the PC's scan code of it, Ctrl nothing. AltGr's characters differ from the
// key's own and stay text, as does text without a press (umlauts of a compose key): nothing.
std::optional<KeyAction> translate_combination_text(SDL_Keycode keycode, std::uint16_t modifiers,
                                                    std::string_view text);

}  // namespace stundenring::window
