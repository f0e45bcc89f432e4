// PC scan codes of the keys without a character, as they follow byte 0 in a key text.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

namespace stundenring::scan {

inline constexpr std::uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40,
                              f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44, f11 = 0x85, f12 = 0x86;
inline constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B, right = 0x4D,
                              end = 0x4F, down = 0x50, page_down = 0x51, insert = 0x52, del = 0x53;

// The keys above with Alt held, as a PC's enhanced keyboard reports them: plain scan code, with
// Alt. Shift and Ctrl leave these keys as they are.
// clang-format off
inline constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 22> alt_keys = {{
    // plain  with Alt
    {f1, 0x68},       {f2, 0x69},     {f3, 0x6A},    {f4, 0x6B},     {f5, 0x6C},
    {f6, 0x6D},       {f7, 0x6E},     {f8, 0x6F},    {f9, 0x70},     {f10, 0x71},
    {f11, 0x8B},      {f12, 0x8C},    {home, 0x97},  {up, 0x98},     {page_up, 0x99},
    {left, 0x9B},     {right, 0x9D},  {end, 0x9F},   {down, 0xA0},   {page_down, 0xA1},
    {insert, 0xA2},   {del, 0xA3},
}};
// clang-format on
static_assert(alt_keys.size() == 22);

// The scan code of a key without a character, with Alt held or not.
constexpr std::uint8_t with_alt(std::uint8_t plain, bool alt) {
    if (!alt) return plain;
    for (const auto& [key, alt_scan_code] : alt_keys) {
        if (key == plain) return alt_scan_code;
    }
    return plain;
}

// Alt with a key that otherwise types a character: the character (letters in lower case), the
// PC's scan code for the combination.
// clang-format off
inline constexpr std::array<std::pair<char, std::uint8_t>, 51> alt_characters = {{
    // character  scan code
    {'q', 0x10}, {'w', 0x11}, {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15}, {'u', 0x16},
    {'i', 0x17}, {'o', 0x18}, {'p', 0x19}, {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21},
    {'g', 0x22}, {'h', 0x23}, {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {'z', 0x2C}, {'x', 0x2D},
    {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30}, {'n', 0x31}, {'m', 0x32},
    {'1', 0x78}, {'2', 0x79}, {'3', 0x7A}, {'4', 0x7B}, {'5', 0x7C}, {'6', 0x7D}, {'7', 0x7E},
    {'8', 0x7F}, {'9', 0x80}, {'0', 0x81}, {'-', 0x82}, {'=', 0x83},
    {'[', 0x1A}, {']', 0x1B}, {';', 0x27}, {'\'', 0x28}, {'`', 0x29}, {'\\', 0x2B}, {',', 0x33},
    {'.', 0x34}, {'/', 0x35},
    {'\x1B', 0x01},  // Esc
    {'\b', 0x0E},    // Backspace
    {'\r', 0x1C},    // Return
    {'\t', 0xA5},    // Tab
}};
// clang-format on
static_assert(alt_characters.size() == 51);

// The scan code of Alt with the key of that character, or 0 when the PC has none.
constexpr std::uint8_t alt_scan_code(std::uint8_t character) {
    if (character >= 'A' && character <= 'Z')
        character = static_cast<std::uint8_t>(character | 0x20);
    for (const auto& [known, scan_code] : alt_characters) {
        if (static_cast<std::uint8_t>(known) == character) return scan_code;
    }
    return 0;
}

}  // namespace stundenring::scan
