// Byte-string operations and the number reader the program's texts are built on.
#include "console/text.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace stundenring {

namespace {

// Beyond this many significant digits the rest only matters as "something non-zero follows":
// no double rounding boundary needs more than 767 digits, so a sticky 1 keeps the result exact.
constexpr std::size_t kept_digits = 800;
// Exponent digits are gathered up to this size; anything larger is far outside a double.
constexpr long long exponent_cap = 1'000'000'000;
// 0.d × 10^k is infinite above this k and zero below its negative for every digit string.
constexpr long long decimal_limit = 400;

// Integers of up to 15 digits and the powers of ten up to 10^22 are exact doubles.
constexpr std::size_t exact_integer_digits = 15;
constexpr long long max_exact_power = 22;
constexpr std::array<double, max_exact_power + 1> exact_powers_of_ten = [] {
    std::array<double, max_exact_power + 1> powers{};
    double power = 1;
    for (double& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The value of c as a digit in base, or -1 when it is none.
int digit_value(char c, int base) {
    int value = -1;
    if (is_digit(c)) {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return value < base ? value : -1;
}

// Digits in base from position i on, wrapping like a 32-bit register.
double read_register(std::string_view s, std::size_t i, int base) {
    std::uint32_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = digit_value(s[i], base);
        if (digit < 0) {
            break;
        }
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Decimal mantissa and exponent from position i on. The digits are normalised to 0.sig × 10^k
// and handed to strtod, which rounds correctly.
double read_decimal(std::string_view s, std::size_t i) {
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }

    std::string sig;
    bool sticky = false;
    bool any_digit = false;
    long long k = 0;  // bounded by the text's length, so it cannot overflow
    auto take = [&](char c) {
        if (sig.size() < kept_digits) {
            sig.push_back(c);
        } else if (c != '0') {
            sticky = true;
        }
    };
    for (; i < s.size() && is_digit(s[i]); ++i) {
        any_digit = true;
        if (!sig.empty() || s[i] != '0') {
            take(s[i]);
            ++k;
        }
    }
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && is_digit(s[i]); ++i) {
            any_digit = true;
            if (sig.empty() && s[i] == '0') {
                --k;
            } else {
                take(s[i]);
            }
        }
    }
    if (!any_digit) {
        return 0.0;
    }

    long long exponent = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        ++i;
        bool exponent_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exponent_negative = s[i] == '-';
            ++i;
        }
        for (; i < s.size() && is_digit(s[i]); ++i) {
            if (exponent < exponent_cap) {
                exponent = exponent * 10 + (s[i] - '0');
            }
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }

    if (sticky) {
        sig.push_back('1');
    } else {
        while (!sig.empty() && sig.back() == '0') {
            sig.pop_back();
        }
    }
    if (sig.empty()) {
        return 0.0;
    }
    k += exponent;

    double magnitude = 0.0;
    const long long scale = k - static_cast<long long>(sig.size());
    if (sig.size() <= exact_integer_digits && scale >= -max_exact_power &&
        scale <= max_exact_power) {
        // An exact integer times or over an exact power of ten: one correctly rounded operation,
        // the same double strtod would give, without building its text.
        double whole = 0;
        for (const char digit : sig)
            whole = whole * 10 + (digit - '0');
        const double power =
            exact_powers_of_ten[static_cast<std::size_t>(scale < 0 ? -scale : scale)];
        magnitude = scale < 0 ? whole / power : whole * power;
    } else if (k > decimal_limit) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (k >= -decimal_limit) {
        // Whole digits and an exponent, without a decimal point, read the same in every locale.
        const std::string normalised = sig + "e" + std::to_string(scale);
        errno = 0;
        magnitude = std::strtod(normalised.c_str(), nullptr);
        if (errno == ERANGE && (magnitude == 0.0 || std::isinf(magnitude))) {
            magnitude = k > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        }
    }
    if (magnitude == 0.0) {
        return 0.0;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::string text_left(std::string_view s, long long n) {
    if (n < 1) {
        return {};
    }
    if (static_cast<unsigned long long>(n) >= s.size()) {
        return std::string(s);
    }
    return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

std::string text_right(std::string_view s, long long n) {
    if (n < 1) {
        return {};
    }
    if (static_cast<unsigned long long>(n) >= s.size()) {
        return std::string(s);
    }
    return std::string(s.substr(s.size() - static_cast<std::size_t>(n)));
}

std::string text_mid(std::string_view s, long long start, long long n) {
    if (n < 1) {
        return {};
    }
    const unsigned long long offset = start < 1 ? 0 : static_cast<unsigned long long>(start) - 1;
    if (offset >= s.size()) {
        return {};
    }
    const std::size_t available = s.size() - static_cast<std::size_t>(offset);
    const std::size_t count =
        static_cast<unsigned long long>(n) < available ? static_cast<std::size_t>(n) : available;
    return std::string(s.substr(static_cast<std::size_t>(offset), count));
}

long long text_find(std::string_view s, std::string_view pattern) {
    if (s.empty() || pattern.empty()) {
        return 0;
    }
    const std::size_t at = s.find(pattern);
    return at == std::string_view::npos ? 0 : static_cast<long long>(at) + 1;
}

double text_to_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i == s.size()) {
        return 0.0;
    }
    switch (s[i]) {
        case '$':
            return read_register(s, i + 1, 16);
        case '%':
            return read_register(s, i + 1, 2);
        case '&': {
            const char kind = i + 1 < s.size() ? upper(s[i + 1]) : '\0';
            switch (kind) {
                case 'H':
                    return read_register(s, i + 2, 16);
                case 'X':
                    return read_register(s, i + 2, 2);
                case 'O':
                case 'Q':
                    return read_register(s, i + 2, 8);
                default:
                    return read_register(s, i + 1, 16);
            }
        }
        default:
            return read_decimal(s, i);
    }
}

}  // namespace stundenring
