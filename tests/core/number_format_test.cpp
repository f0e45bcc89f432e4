// Tests for the 15-digit number texts and the fixed-point decimal formatter.
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace stundenring {
namespace {

struct TextCase {
    double value;
    const char* expected;
};

TEST(NumberFormat, NumberToText) {
    const double inf = std::numeric_limits<double>::infinity();
    const TextCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {23, "23"},
        {100, "100"},
        {-5, "-5"},
        {7.1, "7.1"},
        {59.001, "59.001"},
        {-0.9, "-0.9"},
        {0.1, "0.1"},
        {0.05, "0.05"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        // Plain form from 0.1e-5 up to below 0.1e13.
        {0.0000012, "0.0000012"},
        {0.000001, "0.000001"},
        {999999999999, "999999999999"},
        {123456789012.5, "123456789012.5"},
        {1e12, "1.0E+012"},
        {0.00000015, "1.5E-007"},
        {123456789012345678.0, "1.23456789012346E+017"},
        {-1e100, "-1.0E+100"},
        // The 16th exact digit decides, half rounding up, and the carry can run out of d1.
        {100000000000000.5, "1.00000000000001E+014"},
        {0.1000000000000005, "0.100000000000001"},
        {std::nextafter(10.0, 0.0), "10"},
        {999999999999.99995, "1.0E+012"},
        {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {inf, "INF"},
        {-inf, "-INF"},
        {std::nan(""), "NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(number_to_text(c.value), c.expected);
    }
}

// 15 significant digits of the exact decimal expansion, half rounding up, as 0.digits x 10^k.
std::pair<std::string, int> reference_digits(double magnitude) {
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, "%.780e", magnitude);
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    int k = std::atoi(p + 1) + 1;
    const bool up = digits[15] >= '5';
    digits.resize(15);
    for (std::size_t i = 15; up; --i) {
        if (i == 0) {
            digits.front() = '1';  // 999…9 carried over: every digit is 0 now
            ++k;
            break;
        }
        if (digits[i - 1] != '9') {
            ++digits[i - 1];
            break;
        }
        digits[i - 1] = '0';
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    return {digits, k};
}

TEST(NumberFormat, NumberToTextRoundsTheExactExpansion) {
    // Random doubles of every size, and numbers whose 16th and 17th digits read 49 or 50,
    // where a shorter reading could round the wrong way.
    std::mt19937_64 random(20261223);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::bit_cast<double>(random() & 0x7fefffffffffffffULL));
        values.push_back(static_cast<double>(random() % 100'000'000) / 1000);
    }
    for (const double base : {1.0000000000000049, 1.000000000000005, 100000000000000.5,
                              123456789012345.49, 0.12345678901234550}) {
        double value = base;
        for (int i = 0; i < 8; ++i, value = std::nextafter(value, 2 * base))
            values.push_back(value);
    }
    for (const double value : values) {
        const auto [digits, k] = reference_digits(value);
        const std::string text = number_to_text(value);
        SCOPED_TRACE(text);
        // The text's digits, without sign, point, leading zeros and exponent, are the reference's.
        std::string shown;
        for (const char c : text.substr(0, text.find('E'))) {
            if (c >= '0' && c <= '9' && !(shown.empty() && c == '0')) shown += c;
        }
        while (shown.size() > 1 && shown.back() == '0')
            shown.pop_back();
        std::string expected = digits;
        while (expected.size() > 1 && expected.back() == '0')
            expected.pop_back();
        EXPECT_EQ(shown, expected);
        // And they stand where they belong: both texts read as the same number.
        const std::string scaled = "0." + digits + "e" + std::to_string(k);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(scaled.c_str(), nullptr));
    }
}

struct DecimalCase {
    double value;
    int digits;
    const char* expected;
};

TEST(NumberFormat, FormatDecimal) {
    const DecimalCase cases[] = {
        {-1, 0, "-0."},
        {-2, 0, "-1."},
        {19.5, 0, "19."},
        {19.99, 0, "20."},
        {0.9, 0, ""},
        {-0.1, 0, ""},
        {3.14159, 2, "3.14"},
        {2.996, 2, "2.99"},
        {-3.14159, 2, "-3.14"},
        {1234.5, 1, "1234.5"},
        // Whole numbers: while n, the point and the digits fit 15, zeros; past that the
        // 15-digit text decides, and 123456789012.0001 has lost its point in it.
        {999999999999, 2, "999999999999.00"},
        {12345678901, 3, "12345678901.000"},
        {123456789012, 3, "123"},
        {1e12, 0, "1."},
        // A scientific text is cut like any other.
        {1e13, 2, "1.0E"},
        // Without a point the whole of s is the tail: 0.99 + 0.01 converts to "1",
        // 2.999 + 0.001 to "3".
        {0.99, 1, "1"},
        {2.999, 2, "30"},
        // Whatever the count, nothing overflows and the tail is only as long as there is.
        {1.5, -1, "1."},
        {1.5, INT_MIN, "1."},
        {1.5, INT_MAX, "1.500"},
        {1.5, 1000, "1.500"},
        {std::numeric_limits<double>::infinity(), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " digits=" + std::to_string(c.digits));
        EXPECT_EQ(format_decimal(c.value, c.digits), c.expected);
    }
}

TEST(NumberFormat, FormatDecimalOfWholeClockValues) {
    for (int h = 0; h <= 45; ++h) {
        SCOPED_TRACE(h);
        EXPECT_EQ(format_decimal(h, 0), std::to_string(h) + ".");
    }
    for (int x = 0; x <= 59; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(format_decimal(x, 2), std::to_string(x) + ".00");
    }
}

}  // namespace
}  // namespace stundenring
