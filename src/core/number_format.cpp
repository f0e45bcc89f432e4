// Turns doubles into the program's 15-digit number texts and fixed-point decimal texts.
#include "core/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <version>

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

// 10^-n for n >= 1, as std::pow gives it: the usual counts from a table of correctly rounded
// literals, which is what glibc's pow returns for them too.
double negative_power_of_ten(int n) {
    static constexpr std::array<double, 8> table = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};
    return static_cast<std::size_t>(n - 1) < table.size() ? table[n - 1] : std::pow(10.0, -n);
}

// A positive finite magnitude as 0.digits × 10^k, digits without leading or trailing zeros.
struct Decimal {
    std::string digits;
    int k = 0;
};

// The digits and exponent of printf's or to_chars' "d.ddd…e±xx"; the locale's decimal point
// does not matter, only digits and the exponent are read.
Decimal read_scientific(const char* p, const char* end) {
    Decimal result;
    for (; p != end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            result.digits.push_back(*p);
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
    return result;
}

// The exact decimal expansion, as printf's %e prints it.
Decimal exact_expansion(double magnitude) {
    char buffer[exact_precision + 32];
    const int length =
        std::snprintf(buffer, sizeof buffer, "%.*e", exact_digits(magnitude), magnitude);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return Decimal{"0", 1};
    }
    return read_scientific(buffer, buffer + length);
}

// Two digits more than are kept, correctly rounded, are as good as the exact expansion for
// rounding half up, unless they read 49 or 50: then the exact digits might say otherwise.
// This spares the long exact printing for all but about one number in fifty, where the
// standard library converts floating-point numbers itself (the browser build's does not).
Decimal expansion_for_rounding(double magnitude) {
#if __cpp_lib_to_chars >= 201611L
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                            std::chars_format::scientific, significant_digits + 1);
    if (error == std::errc()) {
        Decimal near = read_scientific(buffer, end);
        const std::string_view past = std::string_view(near.digits).substr(significant_digits, 2);
        if (past != "49" && past != "50") return near;
    }
#endif
    return exact_expansion(magnitude);
}

Decimal round_to_significant(double magnitude) {
    Decimal result = expansion_for_rounding(magnitude);
    std::string& digits = result.digits;
    // The digit after the last kept one decides alone; what follows it does not matter.
    const bool round_up = digits.size() > significant_digits && digits[significant_digits] >= '5';
    digits.resize(std::min(digits.size(), significant_digits));
    if (round_up) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') {
            digits[--i] = '0';
        }
        if (i == 0) {
            digits.assign(1, '1');  // assign, not "1": GCC 12 warns falsely on that
            ++result.k;
        } else {
            ++digits[i - 1];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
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
    // A whole number of up to 12 digits converts as "n.0…01" when that fits 15 digits: the
    // cut leaves n, the point and zeros. The hour of every city row takes this way.
    if (value >= 0 && value < 1e12 && value == std::floor(value)) {
        std::string text = std::to_string(static_cast<long long>(value));
        if (text.size() + static_cast<std::size_t>(wanted) + 1 <= significant_digits) {
            text += '.';
            text.append(static_cast<std::size_t>(wanted), '0');
            return text;
        }
    }
    const std::string s = number_to_text(value + negative_power_of_ten(wanted + 1));

    const std::size_t point = s.find('.');
    const std::size_t p = point == std::string::npos ? 0 : point + 1;
    const std::string tail = s.substr(p) + "00";
    // digits may exceed the clamp; the tail is short, so taking "up to digits" is bounded.
    const std::size_t taken = std::min(tail.size(), static_cast<std::size_t>(std::max(digits, 0)));
    return s.substr(0, p) + tail.substr(0, taken);
}

}  // namespace stundenring
