// Code page 437 to Unicode and back, for the machines and the printer that leave the CP437 world.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stundenring {

// What each byte shows on the screen. 0x00 shows blank, 0x01-0x1F and 0x7F their classic
// pictures (iconv's CP437 would give control codes there).
extern const std::array<char32_t, 256> cp437_unicode;

inline char32_t cp437_to_unicode(std::uint8_t byte) {
    return cp437_unicode[byte];
}

// The byte that shows `code_point`, or nothing when CP437 cannot show it. Where two bytes
// show the same (0x00 and 0x20), the printable one.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// A CP437 text as UTF-8.
std::string cp437_to_utf8(std::string_view cp437);
// The code point of the UTF-8 sequence at `at` and the sequence's length; nothing and length 1
// for a malformed one, which a reader skips byte by byte.
struct Utf8Char {
    std::optional<char32_t> code_point;
    std::size_t length;
};
Utf8Char decode_utf8(std::string_view utf8, std::size_t at);

// A UTF-8 text as CP437; what CP437 cannot show and malformed sequences are dropped.
std::string utf8_to_cp437(std::string_view utf8);

// One code point as UTF-8, appended.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace stundenring
