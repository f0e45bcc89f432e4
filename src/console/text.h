// Operations on the program's texts: counted CP437 byte strings, positions counted from 1.
#pragma once

#include <string>
#include <string_view>

namespace stundenring {

// The first n bytes of s; all of s when n is at least its length, empty when n < 1.
std::string text_left(std::string_view s, long long n);
// The last n bytes of s; all of s when n is at least its length, empty when n < 1.
std::string text_right(std::string_view s, long long n);
// Up to n bytes of s from position start; a start below 1 counts as 1.
std::string text_mid(std::string_view s, long long start, long long n);
// Position of the first occurrence of pattern in s; 0 when there is none or either is empty.
long long text_find(std::string_view s, std::string_view pattern);
// The number at the start of s: decimal with sign, fraction and exponent (E e D d),
// or $hex, %binary, &H/&X/&O/&Q forms as 32-bit signed whole numbers; 0 when no digit is read.
double text_to_number(std::string_view s);

}  // namespace stundenring
