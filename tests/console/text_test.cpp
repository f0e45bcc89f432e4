// Tests for the byte-string operations and the number reader.
#include "console/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace stundenring {
namespace {

using namespace std::string_literals;

// Runs tables of byte strings through the cutting, searching and number-reading functions and
// compares exact results. Positions count from 1, and a search that finds nothing gives 0. Counts
// and starts outside the string are cut to fit instead of refused, up to both ends of long long,
// where adding start and count would overflow. Strings carry their length, so a zero byte inside
// them is ordinary data. The number reader takes the longest number at the start and gives 0 if
// there is none.
constexpr long long huge = LLONG_MAX;
constexpr long long tiny = LLONG_MIN;

struct CutCase {
    std::string s;
    long long n;
    std::string left;
    std::string right;
};

TEST(Text, LeftAndRightKeepAtMostNBytes) {
    // The s suffix keeps the bytes after a \0; a plain literal would end there when made into a
    // std::string.
    const CutCase cases[] = {
        {"5", 2, "5", "5"},      {"12:34", 2, "12", "34"}, {"12:34", 5, "12:34", "12:34"},
        {"12:34", 0, "", ""},    {"12:34", -1, "", ""},    {"12:34", huge, "12:34", "12:34"},
        {"12:34", tiny, "", ""}, {"", 3, "", ""},          {"a\0b\xff"s, 3, "a\0b"s, "\0b\xff"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " n=" + std::to_string(c.n));
        EXPECT_EQ(text_left(c.s, c.n), c.left);
        EXPECT_EQ(text_right(c.s, c.n), c.right);
    }
}

struct MidCase {
    std::string s;
    long long start;
    long long n;
    std::string expected;
};

TEST(Text, MidTakesFromAOneBasedStart) {
    // A start below 1 counts as 1 and does not shorten the piece: start 0 with n = 2 still gives
    // "12". A start past the end gives an empty string.
    const MidCase cases[] = {
        {"12:34:56", 4, 2, "34"}, {"12:34:56", 7, 5, "56"}, {"12:34:56", 8, 1, "6"},
        {"12:34:56", 9, 1, ""},   {"12", 4, 2, ""},         {"12:34", 0, 2, "12"},
        {"12:34", tiny, 2, "12"}, {"12:34", huge, 2, ""},   {"12:34", 2, huge, "2:34"},
        {"12:34", 2, 0, ""},      {"12:34", 2, tiny, ""},   {"", 1, 1, ""},
        {"a\0b"s, 2, 2, "\0b"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " start=" + std::to_string(c.start) + " n=" + std::to_string(c.n));
        EXPECT_EQ(text_mid(c.s, c.start, c.n), c.expected);
    }
}

struct FindCase {
    std::string s;
    std::string pattern;
    long long expected;
};

TEST(Text, FindGivesTheFirstOneBasedPosition) {
    // An empty pattern is never found, not even in an empty string. std::string::find would report
    // a match at the beginning, so this case needs its own check.
    const FindCase cases[] = {
        {"19.", ".", 3},   {"19", ".", 0},      {"1.2.3", ".", 2}, {"abcabc", "ca", 3},
        {"abc", "abc", 1}, {"ab", "abc", 0},    {"", ".", 0},      {"abc", "", 0},
        {"", "", 0},       {"a\0b"s, "\0"s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s + " / " + c.pattern);
        EXPECT_EQ(text_find(c.s, c.pattern), c.expected);
    }
}

struct NumberCase {
    std::string s;
    double expected;
};

TEST(Text, ToNumberReadsTheNumberAtTheStart) {
    const double inf = std::numeric_limits<double>::infinity();
    // Leading spaces are skipped, but a tab is not. D works as an exponent letter like E, and an
    // exponent without digits is left out: "5E+" is 5. Register forms keep the low 32 bits and
    // read them as signed, so $100000005 is 5 and $FFFFFFFF is -1. Reading stops at the first
    // digit the base lacks: "&q18" gives 1.
    const NumberCase cases[] = {
        // Decimal forms and where reading stops.
        {"12", 12},
        {" 5", 5},
        {"   -7", -7},
        {"5:", 5},
        {":3", 0},
        {"ab", 0},
        {"", 0},
        {"   ", 0},
        {"-1", -1},
        {"+4", 4},
        {"07", 7},
        {"1.5E3", 1500},
        {"1.5e-1", 0.15},
        {"2D2", 200},
        {"1d-2", 0.01},
        {"5E", 5},
        {"5E+", 5},
        {"5e-x", 5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"E5", 0},
        {"--5", 0},
        {"- 5", 0},
        {"1.5.3", 1.5},
        {"12 34", 12},
        {"\t5", 0},
        {"5\0"
         "7"s,
         5},
        {"\0"
         "5"s,
         0},
        {"\xff", 0},
        {"9007199254740993", 9007199254740992.0},
        {"123456789012345", 123456789012345.0},
        {"1E308", 1e308},
        // Register forms.
        {"$1F", 31},
        {"$1f", 31},
        {" $10", 16},
        {"$", 0},
        {"$G", 0},
        {"$FFFFFFFF", -1},
        {"$7FFFFFFF", 2147483647.0},
        {"$80000000", -2147483648.0},
        {"$100000005", 5},
        {"%101", 5},
        {"%102", 2},
        {"&H10", 16},
        {"&h10", 16},
        {"&X101", 5},
        {"&x101", 5},
        {"&O17", 15},
        {"&o17", 15},
        {"&Q17", 15},
        {"&q18", 1},
        {"&10", 16},
        {"&FF", 255},
        {"&", 0},
        {"&H", 0},
        {"&Z", 0},
        {"-$1F", 0},
        // Absurd exponents saturate.
        {"1E99999999999999999999", inf},
        {"-1E99999999999999999999", -inf},
        {"1E-99999999999999999", 0},
        {"1E400", inf},
        {"1E-400", 0},
        {"0E99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.s + "\"");
        EXPECT_EQ(text_to_number(c.s), c.expected);
        // Bytes after the number never change it.
        EXPECT_EQ(text_to_number(c.s + "Z"), c.expected);
    }
}

TEST(Text, ToNumberOfShortNumbersIsWhatStrtodReads) {
    // The common short forms skip strtod; a table of random digits, points and exponents at the
    // edges of that shortcut (15 digits, powers up to 10^22) checks both agree.
    std::mt19937_64 random(20261223);
    for (int i = 0; i < 20000; ++i) {
        const std::string digits = std::to_string(random() % 1'000'000'000'000'000ULL);
        // The + 1 lets the point also stand after the last digit; 0 puts it before the first.
        const std::size_t point = random() % (digits.size() + 1);
        std::string text = digits.substr(0, point);
        text += '.';
        text += digits.substr(point);
        if (random() % 2) {
            text += 'E';
            // Gives exponents from -30 to 30, well past the shortcut's limit on both sides.
            text += std::to_string(static_cast<int>(random() % 61) - 30);
        }
        SCOPED_TRACE(text);
        EXPECT_EQ(text_to_number(text), std::strtod(text.c_str(), nullptr));
    }
}

TEST(Text, ToNumberHandlesVeryLongDigitRuns) {
    const std::string zeros(5000, '0');
    EXPECT_EQ(text_to_number(zeros + "1"), 1);
    // The digit stands at 10^-5001, and the exponent lifts it back to 1. Neither part may be
    // rounded to 0 or infinity before both are combined.
    EXPECT_EQ(text_to_number("0." + zeros + "1E5001"), 1);
    EXPECT_EQ(text_to_number("1" + zeros), std::numeric_limits<double>::infinity());
    EXPECT_EQ(text_to_number("0." + zeros + "1"), 0);
    // Only the low 32 bits survive, all of them set, which reads as -1.
    EXPECT_EQ(text_to_number("$" + std::string(5000, 'F')), -1);
    EXPECT_EQ(text_to_number("%" + std::string(5000, '1')), -1);

    // 1 + 2^-53 lies exactly between two doubles and rounds to even; any non-zero digit far
    // beyond it, even past the digits kept in full, tips it upwards.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
    EXPECT_EQ(text_to_number(halfway), 1.0);
    EXPECT_EQ(text_to_number(halfway + zeros), 1.0);
    // The next double above 1, which is 1 + 2^-52.
    EXPECT_EQ(text_to_number(halfway + zeros + "1"), std::nextafter(1.0, 2.0));
}

}  // namespace
}  // namespace stundenring
