// Fuzzes the number reader: only the number at the start counts, and whole numbers are exact.
#include <bit>
#include <cstdint>
#include <string>

#include "console/text.h"
#include "fuzz_support.h"

namespace stundenring::fuzz {
namespace {

// Where a reader of the number forms stands after some bytes; written from the forms
// themselves, apart from the reader under test.
enum class Form {
    blank,          // only spaces so far
    hex,            // after $ or &H, or & and a hex digit
    binary,         // after % or &X
    ampersand,      // & alone: a kind letter or hex digits may follow
    octal,          // after &O or &Q
    sign,           // + or - before the mantissa
    integer,        // mantissa digits
    fraction,       // after the point
    exponent_mark,  // E, e, D or d after a mantissa with digits
    exponent_sign,  // + or - after the mark
    exponent,       // exponent digits
    ended,          // nothing after this can change the value
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_hex(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool is_exponent_mark(char c) {
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}
bool is_sign(char c) {
    return c == '+' || c == '-';
}

struct Reading {
    Form form = Form::blank;
    bool mantissa_digit = false;

    void take(char c) {
        switch (form) {
            case Form::blank:
                form = c == ' '      ? Form::blank
                       : c == '$'    ? Form::hex
                       : c == '%'    ? Form::binary
                       : c == '&'    ? Form::ampersand
                       : is_sign(c)  ? Form::sign
                       : is_digit(c) ? Form::integer
                       : c == '.'    ? Form::fraction
                                     : Form::ended;
                break;
            case Form::hex:
                form = is_hex(c) ? Form::hex : Form::ended;
                break;
            case Form::binary:
                form = c == '0' || c == '1' ? Form::binary : Form::ended;
                break;
            case Form::ampersand:
                form = c == 'H' || c == 'h'                           ? Form::hex
                       : c == 'X' || c == 'x'                         ? Form::binary
                       : c == 'O' || c == 'o' || c == 'Q' || c == 'q' ? Form::octal
                       : is_hex(c)                                    ? Form::hex
                                                                      : Form::ended;
                break;
            case Form::octal:
                form = c >= '0' && c <= '7' ? Form::octal : Form::ended;
                break;
            case Form::sign:
                form = is_digit(c) ? Form::integer : c == '.' ? Form::fraction : Form::ended;
                break;
            case Form::integer:
                form = is_digit(c)           ? Form::integer
                       : c == '.'            ? Form::fraction
                       : is_exponent_mark(c) ? Form::exponent_mark
                                             : Form::ended;
                break;
            case Form::fraction:
                // Without a mantissa digit the value is 0, whatever exponent follows.
                form = is_digit(c)                             ? Form::fraction
                       : is_exponent_mark(c) && mantissa_digit ? Form::exponent_mark
                                                               : Form::ended;
                break;
            case Form::exponent_mark:
                form = is_sign(c)    ? Form::exponent_sign
                       : is_digit(c) ? Form::exponent
                                     : Form::ended;
                break;
            case Form::exponent_sign:
            case Form::exponent:
                form = is_digit(c) ? Form::exponent : Form::ended;
                break;
            case Form::ended:
                break;
        }
        if ((form == Form::integer || form == Form::fraction) && is_digit(c)) mantissa_digit = true;
    }
};

bool can_continue(const Reading& reading, char c) {
    Reading next = reading;
    next.take(c);
    return next.form != Form::ended;
}

// Texts up to this long are checked with every byte after them; each costs 512 readings.
constexpr std::size_t short_text = 12;

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void check_ending(std::string_view text, const Reading& reading, double value, char c) {
    if (can_continue(reading, c)) return;
    std::string longer(text);
    longer += c;
    require(same(text_to_number(longer), value), "a byte that ends the number changes nothing",
            quoted(longer) + " against " + quoted(text));
    longer += "19E9";  // and neither does what comes after it
    require(same(text_to_number(longer), value), "what follows the number changes nothing",
            quoted(longer) + " against " + quoted(text));
}

// The last input byte is the one appended; short texts get every byte.
void check_only_the_number_counts(std::string_view input) {
    if (input.empty()) return;
    const std::string_view text = input.substr(0, input.size() - 1);
    Reading reading;
    for (const char c : text)
        reading.take(c);
    const double value = text_to_number(text);
    check_ending(text, reading, value, input.back());
    if (text.size() <= short_text) {
        for (int byte = 0; byte < 256; ++byte)
            check_ending(text, reading, value, static_cast<char>(byte));
    }
}

// A whole number of up to 15 digits, with a sign and leading blanks, made from the input.
void check_whole_numbers_are_exact(Bytes bytes) {
    const std::uint8_t shape = bytes.byte();
    std::string text(shape & 3, ' ');
    if (shape & 4) text += shape & 8 ? '-' : '+';
    const int digits = 1 + (shape >> 4) % 15;
    long long whole = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = bytes.byte() % 10;
        text += static_cast<char>('0' + digit);
        whole = whole * 10 + digit;
    }
    if ((shape & 12) == 12) whole = -whole;
    require(same(text_to_number(text), static_cast<double>(whole)),
            "a whole number of up to 15 digits reads exactly", quoted(text));
}

}  // namespace
}  // namespace stundenring::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring::fuzz;
    // Long inputs add nothing the number forms do not show at a few dozen bytes.
    if (size > 256) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_only_the_number_counts(text);
    check_whole_numbers_are_exact(Bytes(data, size));
    return 0;
}
