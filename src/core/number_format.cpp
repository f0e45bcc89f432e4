// Turns doubles into the program's 15-digit number texts and fixed-point decimal texts.
#include "core/number_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace stundenring {

namespace {

constexpr std::size_t significant_digits = 15;
// A double's exact decimal expansion never has more significant digits than this,
// so printing this many shows every digit without rounding.
constexpr int exact_precision = 780;
// Past this many fraction digits the added 10^-(digits+1) is far below any double.
constexpr int fraction_digit_cap = 400;

// Enough digits after the first to print this double's exact expansion: m * 2^e with m odd
// has no more significant digits than m * 5^-e (e < 0) or than the integer itself (e >= 0).
// Asking for all 780 whatever the value cost about 1.8 us a number.
int exact_digits(double magnitude) {
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    const int e = exponent - 53 + std::countr_zero(mantissa);
    // log10(5) < 0.7 and log10(2) < 0.31; an m below 2^53 has at most 16 digits.
    const int bound = e < 0 ? 16 + (-e * 7 + 9) / 10 : exponent * 31 / 100 + 1;
    return std::min(bound, exact_precision);
}

// A positive finite magnitude as 0.digits × 10^k, digits without leading or trailing zeros.
struct Decimal {
    std::string digits;
    int k = 0;
};

Decimal round_to_significant(double magnitude) {
    char buffer[exact_precision + 32];
    // printf's %e prints the exact expansion; only its digits and exponent are read below, so
    // the locale's decimal point does not matter.
    const int length =
        std::snprintf(buffer, sizeof buffer, "%.*e", exact_digits(magnitude), magnitude);
    Decimal result;
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        result.digits.assign(1, '0');
        return result;
    }
    const char* const end = buffer + length;

    // "d.ddd…e±xx": gather the digits, then read the exponent.
    std::string exact;
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            exact.push_back(*p);
        }
    }
    int exponent = 0;
    if (p != end) {
        ++p;
        if (p != end && *p == '+') {
            ++p;
        }
        std::from_chars(p, end, exponent);
    }
    result.k = exponent + 1;

    // The digit after the last kept one decides alone; what follows it does not matter.
    const bool round_up = exact.size() > significant_digits && exact[significant_digits] >= '5';
    exact.resize(std::min(exact.size(), significant_digits));
    if (round_up) {
        std::size_t i = exact.size();
        while (i > 0 && exact[i - 1] == '9') {
            exact[--i] = '0';
        }
        if (i == 0) {
            exact.assign(1, '1');  // assign, not "1": GCC 12 warns falsely on that
            ++result.k;
        } else {
            ++exact[i - 1];
        }
    }
    while (exact.size() > 1 && exact.back() == '0') {
        exact.pop_back();
    }
    result.digits = exact;
    return result;
}

std::string three_digit_exponent(int value) {
    std::string text = std::to_string(value < 0 ? -value : value);
    if (text.size() < 3) {
        text.insert(0, 3 - text.size(), '0');
    }
    return (value < 0 ? "-" : "+") + text;
}

}  // namespace

std::string number_to_text(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    if (value == 0.0) {
        return "0";
    }

    std::string text = value < 0 ? "-" : "";
    const Decimal decimal = round_to_significant(std::fabs(value));
    const std::string& digits = decimal.digits;
    const int k = decimal.k;

    if (k >= 1 && k <= 12) {
        const auto whole = static_cast<std::size_t>(k);
        if (digits.size() <= whole) {
            text += digits;
            text.append(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole);
            text += '.';
            text += digits.substr(whole);
        }
    } else if (k <= 0 && k >= -5) {
        text += "0.";
        text.append(static_cast<std::size_t>(-k), '0');
        text += digits;
    } else {
        text += digits[0];
        text += '.';
        text += digits.size() > 1 ? digits.substr(1) : "0";
        text += 'E';
        text += three_digit_exponent(k - 1);
    }
    return text;
}

std::string format_decimal(double value, int digits) {
    // A negative count asks for no fraction digits, the same as zero.
    const int wanted = std::clamp(digits, 0, fraction_digit_cap);
    const std::string s = number_to_text(value + std::pow(10.0, -(wanted + 1)));

    const std::size_t point = s.find('.');
    const std::size_t p = point == std::string::npos ? 0 : point + 1;
    const std::string tail = s.substr(p) + "00";
    // digits may exceed the clamp; the tail is short, so taking "up to digits" is bounded.
    const std::size_t taken = std::min(tail.size(), static_cast<std::size_t>(std::max(digits, 0)));
    return s.substr(0, p) + tail.substr(0, taken);
}

}  // namespace stundenring
