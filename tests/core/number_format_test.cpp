// Tests for the 15-digit number texts and the fixed-point decimal formatter.
#include "core/number_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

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
