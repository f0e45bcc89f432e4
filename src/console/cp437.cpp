// The CP437 table and the conversions built on it.
#include "console/cp437.h"

#include <algorithm>
#include <utility>

namespace stundenring {

// clang-format off
constexpr std::array<char32_t, 256> cp437_unicode = {{
    // eight bytes a line, from the one named at its end
    U' ',   U'☺',   U'☻',   U'♥',   U'♦',   U'♣',   U'♠',   U'•',  // 00
    U'◘',   U'○',   U'◙',   U'♂',   U'♀',   U'♪',   U'♫',   U'☼',  // 08
    U'►',   U'◄',   U'↕',   U'‼',   U'¶',   U'§',   U'▬',   U'↨',  // 10
    U'↑',   U'↓',   U'→',   U'←',   U'∟',   U'↔',   U'▲',   U'▼',  // 18
    U' ',   U'!',   U'"',   U'#',   U'$',   U'%',   U'&',   U'\'',  // 20
    U'(',   U')',   U'*',   U'+',   U',',   U'-',   U'.',   U'/',  // 28
    U'0',   U'1',   U'2',   U'3',   U'4',   U'5',   U'6',   U'7',  // 30
    U'8',   U'9',   U':',   U';',   U'<',   U'=',   U'>',   U'?',  // 38
    U'@',   U'A',   U'B',   U'C',   U'D',   U'E',   U'F',   U'G',  // 40
    U'H',   U'I',   U'J',   U'K',   U'L',   U'M',   U'N',   U'O',  // 48
    U'P',   U'Q',   U'R',   U'S',   U'T',   U'U',   U'V',   U'W',  // 50
    U'X',   U'Y',   U'Z',   U'[',   U'\\',  U']',   U'^',   U'_',  // 58
    U'`',   U'a',   U'b',   U'c',   U'd',   U'e',   U'f',   U'g',  // 60
    U'h',   U'i',   U'j',   U'k',   U'l',   U'm',   U'n',   U'o',  // 68
    U'p',   U'q',   U'r',   U's',   U't',   U'u',   U'v',   U'w',  // 70
    U'x',   U'y',   U'z',   U'{',   U'|',   U'}',   U'~',   U'⌂',  // 78
    U'Ç',   U'ü',   U'é',   U'â',   U'ä',   U'à',   U'å',   U'ç',  // 80
    U'ê',   U'ë',   U'è',   U'ï',   U'î',   U'ì',   U'Ä',   U'Å',  // 88
    U'É',   U'æ',   U'Æ',   U'ô',   U'ö',   U'ò',   U'û',   U'ù',  // 90
    U'ÿ',   U'Ö',   U'Ü',   U'¢',   U'£',   U'¥',   U'₧',   U'ƒ',  // 98
    U'á',   U'í',   U'ó',   U'ú',   U'ñ',   U'Ñ',   U'ª',   U'º',  // A0
    U'¿',   U'⌐',   U'¬',   U'½',   U'¼',   U'¡',   U'«',   U'»',  // A8
    U'░',   U'▒',   U'▓',   U'│',   U'┤',   U'╡',   U'╢',   U'╖',  // B0
    U'╕',   U'╣',   U'║',   U'╗',   U'╝',   U'╜',   U'╛',   U'┐',  // B8
    U'└',   U'┴',   U'┬',   U'├',   U'─',   U'┼',   U'╞',   U'╟',  // C0
    U'╚',   U'╔',   U'╩',   U'╦',   U'╠',   U'═',   U'╬',   U'╧',  // C8
    U'╨',   U'╤',   U'╥',   U'╙',   U'╘',   U'╒',   U'╓',   U'╫',  // D0
    U'╪',   U'┘',   U'┌',   U'█',   U'▄',   U'▌',   U'▐',   U'▀',  // D8
    U'α',   U'ß',   U'Γ',   U'π',   U'Σ',   U'σ',   U'µ',   U'τ',  // E0
    U'Φ',   U'Θ',   U'Ω',   U'δ',   U'∞',   U'φ',   U'ε',   U'∩',  // E8
    U'≡',   U'±',   U'≥',   U'≤',   U'⌠',   U'⌡',   U'÷',   U'≈',  // F0
    U'°',   U'∙',   U'·',   U'√',   U'ⁿ',   U'²',   U'■',   U'\u00A0',  // F8
}};
// clang-format on
static_assert(cp437_unicode.size() == 256);

namespace {

// (code point, byte) for every byte outside 0x20-0x7E, sorted by code point; of two bytes with
// one code point the first one listed (the printable one) is kept.
constexpr auto reverse_table = [] {
    // The 95 bytes 0x20-0x7E stay out because they equal their code points. The two loops fill all
    // 161 entries: 129 from 0x7F-0xFF and 32 from 0x00-0x1F.
    std::array<std::pair<char32_t, std::uint8_t>, 256 - 95> entries{};
    std::size_t n = 0;
    // The counter is an int because a byte counter would wrap from 0xFF to 0 and never end the
    // loop.
    for (int byte = 0x7F; byte <= 0xFF; ++byte)
        entries[n++] = {cp437_unicode[byte], static_cast<std::uint8_t>(byte)};
    for (int byte = 0x00; byte < 0x20; ++byte)
        entries[n++] = {cp437_unicode[byte], static_cast<std::uint8_t>(byte)};
    // Insertion sort: stable, and usable at compile time.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        // The strict comparison leaves entries with equal code points in the order the loops
        // listed them, and the binary search then lands on the first of them.
        for (std::size_t j = i; j > 0 && entries[j].first < entries[j - 1].first; --j)
            std::swap(entries[j], entries[j - 1]);
    }
    return entries;
}();
static_assert(reverse_table.size() == 161);

}  // namespace

std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point) {
    // Besides being a shortcut, this settles the blank: the table holds U+0020 only for byte 0x00,
    // so a search would give 0x00 instead of 0x20.
    if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<std::uint8_t>(code_point);
    const auto found = std::lower_bound(
        reverse_table.begin(), reverse_table.end(), code_point,
        [](const std::pair<char32_t, std::uint8_t>& entry, char32_t c) { return entry.first < c; });
    // The search gives the first entry not below the code point, which may be a larger one: U+20AC
    // lands on the entry for U+2190 and so yields nothing. Control codes such as U+000A yield
    // nothing either, since bytes below 0x20 are listed under their pictures.
    if (found == reverse_table.end() || found->first != code_point) return std::nullopt;
    return found->second;
}

// The lead byte carries the length and the top bits, each following byte six more. U+00E9 becomes
// C3 A9 and U+2588 becomes E2 96 88. The code point is not checked here, so the caller must pass a
// valid one.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Every byte becomes its picture, control bytes too: 0x0A comes out as U+25D9, not as a line
// break.
std::string cp437_to_utf8(std::string_view cp437) {
    std::string out;
    // A lower bound only: the table's characters take one to three bytes each.
    out.reserve(cp437.size());
    // The cast below matters where char is signed: bytes from 0x80 up would otherwise index before
    // the table.
    for (const char byte : cp437)
        append_utf8(out, cp437_unicode[static_cast<std::uint8_t>(byte)]);
    return out;
}

// Needs `at` below the text's size, as the lead byte is read unchecked.
Utf8Char decode_utf8(std::string_view utf8, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(utf8[at]);
    // Length and payload of the lead byte; a stray continuation byte or a bad lead is 1.
    const int length = lead < 0x80                   ? 1
                       : lead >= 0xF0 && lead < 0xF5 ? 4
                       : lead >= 0xE0                ? 3
                       : lead >= 0xC2 && lead < 0xE0 ? 2
                                                     : 0;
    // A sequence cut off by the end of the text stops here, which also keeps the loop's reads
    // inside it.
    if (length == 0 || at + length > utf8.size()) return {std::nullopt, 1};
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. Length 1 goes
    // around it, since 0x3F would cut 'A' (0x41) to 0x01.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(utf8[at + k]);
        valid = valid && (next & 0xC0) == 0x80;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are malformed, as are code points past U+10FFFF.
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 gives 0, below the 0x800 that three bytes must reach; ED A0 80 gives 0xD800, a
    // surrogate; F4 90 80 80 gives 0x110000.
    valid = valid && c >= smallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    // Length 1 rather than the announced length, so that in C3 41 the 'A' after the broken lead is
    // still read.
    if (!valid) return {std::nullopt, 1};
    return {c, static_cast<std::size_t>(length)};
}

std::string utf8_to_cp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Char next = decode_utf8(utf8, i);
        if (next.code_point) {
            if (const auto byte = unicode_to_cp437(*next.code_point))
                out += static_cast<char>(*byte);
        }
        // The length is at least 1 even for a malformed sequence, so the loop always ends.
        i += next.length;
    }
    return out;
}

}  // namespace stundenring
