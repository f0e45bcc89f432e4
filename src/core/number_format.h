// The program's decimal formatter and the number-to-text conversion beneath it.
#pragma once

#include <string>

namespace stundenring {

// 15 significant digits; plain form for 0.1e-5 <= |value| < 0.1e13, else d.dddE+xxx.
std::string number_to_text(double value);
// The integer part, a point and exactly `digits` fraction digits of value + 10^-(digits+1),
// cut, not rounded. Empty when that sum converts without a point (0.9 with 0 digits).
std::string format_decimal(double value, int digits);

}  // namespace stundenring
