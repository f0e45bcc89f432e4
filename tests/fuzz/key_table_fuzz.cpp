// Fuzzes the terminal's input: its parser fed bytes at fuzzed moments, UTF-8 to CP437,
// characters to key texts, and clicks to framebuffer pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "fuzz_support.h"
#include "machines/terminal/input_parser.h"
#include "machines/terminal/key_table.h"

namespace stundenring::fuzz {
namespace {

using terminal::KeyInput;

// Strict UTF-8, decoded apart from the converter under test; nothing for malformed input.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
    // Empty text gives an empty list, not nullopt, so callers still compare it against the code
    // under test.
    std::vector<char32_t> code_points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 1;
        char32_t c = lead;
        char32_t smallest = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, smallest = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0x80) {
            // A continuation byte with no lead before it (0x80 to 0xBF), or 0xF5 to 0xFF, which
            // begin no character.
            return std::nullopt;
        }
        // Text cut off inside a character is malformed too; the test also keeps the loop below
        // from reading past the end.
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: 0xC3 0xA4 starts as 3 and becomes 3 << 6 |
            // 0x24, which is 0xE4.
            c = c << 6 | (next & 0x3F);
        }
        // The lead ranges above let some bad forms in, and they fail here: 0xC0 0x80 decodes to 0,
        // below the smallest 0x80 of two bytes, and 0xF4 0x90 0x80 0x80 to 0x110000. Surrogates
        // are no characters either.
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        code_points.push_back(c);
        i += length;
    }
    return code_points;
}

bool is_scan_code(std::uint8_t scan_code) {
    for (const auto& [plain, with_alt] : scan::alt_keys)
        if (plain == scan_code || with_alt == scan_code) return true;
    // Only the Alt half counts here, since the other half of the pair is a character and not a
    // scan code.
    for (const auto& [character, with_alt] : scan::alt_characters)
        if (with_alt == scan_code) return true;
    return false;
}

// A key text is one non-zero character, or character 0 and a known scan code.
void check_key(const KeyInput& key, const std::string& context) {
    if (key.kind != KeyInput::key) {
        const std::uint8_t carried = key.kind == KeyInput::suspend_request ? 0x1A : 0;
        require(key.character == carried && key.scan_code == 0,
                "only the suspend key carries a character, its own", context);
        return;
    }
    require((key.character != 0 && key.scan_code == 0) ||
                (key.character == 0 && is_scan_code(key.scan_code)),
            "a key is a character or a known scan code", context);
}

// The bytes fed so far are quoted only for a report: quoting them at every byte would make a
// long input cost its square.
void require_after(bool holds, std::string_view property, const std::string& fed) {
    // The context is built inside the branch, so a check that holds costs no string. Callers pass
    // the raw bytes and leave the quoting to this line.
    if (!holds) require(false, property, quoted(fed));
}

void check_parsed(const terminal::ParsedInput& input, const std::string& fed) {
    using terminal::ParsedInput;
    if (input.kind == ParsedInput::key) {
        require_after((input.character != 0 && input.scan_code == 0) ||
                          (input.character == 0 && is_scan_code(input.scan_code)),
                      "a key is a character or a known scan code", fed);
    } else if (input.kind == ParsedInput::click) {
        // Cells off the screen, negative ones too, are allowed at this stage; dropping presses
        // outside the grid is translate_click's work, which check_translations tests.
        require_after(
            input.column >= -33 && input.column < 10'000 && input.row >= -33 && input.row < 10'000,
            "a click names a cell a report can name", fed);
    } else if (input.kind == ParsedInput::suspend_request) {
        require_after(input.character == 0x1A && input.scan_code == 0,
                      "the suspend key carries its own character", fed);
    } else {
        require_after(input.character == 0 && input.scan_code == 0, "the break carries no key",
                      fed);
    }
}

// The input as pairs of a gap (quarters of a millisecond, so that 100 is the escape delay)
// and the byte that comes after it.
void check_parser(Bytes bytes) {
    terminal::InputParser parser;
    std::int64_t now_ns = 1'000'000'000;
    std::string fed;
    while (!bytes.empty()) {
        // A gap runs from 0 to 63.75 ms (255 quarters). If the input has an odd length, the last
        // gap is followed by byte 0, which Bytes gives past its end.
        now_ns += bytes.byte() * 250'000LL;
        const std::uint8_t byte = bytes.byte();
        fed += static_cast<char>(byte);
        // As the machine does: what is due is settled before the bytes that came meanwhile.
        parser.timeout(now_ns);
        while (parser.has_input())
            check_parsed(parser.take(), fed);
        // Read after the timeout and before the byte goes in: a sequence that has just run out no
        // longer counts as open, and one that this byte begins does not count yet.
        const bool inside = parser.in_sequence();
        parser.add(byte, now_ns);
        int made = 0;
        for (; parser.has_input(); ++made) {
            const terminal::ParsedInput input = parser.take();
            check_parsed(input, fed);
            // The final letter of a sequence such as Esc [ A must not turn up as typed text.
            // Control characters may come through, and so may keys with a scan code, whose
            // character is 0.
            require_after(
                !inside || input.kind != terminal::ParsedInput::key || input.character < 0x20,
                "no printable character comes from inside a sequence", fed);
        }
        // Inputs that the timeout released were taken out before the byte was added, so they are
        // not counted here.
        require_after(made <= 1, "a byte makes one input at most", fed);
        // now_ns is the time of the byte just added, so a deadline left over from an earlier byte
        // fails unless the gap between them hides it.
        if (const auto deadline = parser.deadline_ns())
            require_after(*deadline == now_ns + terminal::escape_delay_ns ||
                              *deadline == now_ns + terminal::sequence_delay_ns,
                          "an open sequence waits one of the delays from its last byte", fed);
    }
    // The input may end in the middle of a sequence. Time moves on without another byte, and
    // whatever was open has to be settled by then.
    parser.timeout(now_ns + terminal::sequence_delay_ns);
    require_after(!parser.deadline_ns().has_value(), "nothing stays open past the delay", fed);
    // What the timeout gave up must be well formed too, and it has to be taken out before the
    // check below, which expects the letter to be the first and only input.
    while (parser.has_input())
        check_parsed(parser.take(), fed);
    // The time lies after that of the last timeout, so the parser's clock never runs backwards.
    // The three conditions depend on their order: take() needs an input waiting and removes it
    // before has_input() is asked again.
    parser.add('A', now_ns + 2 * terminal::sequence_delay_ns);
    require_after(parser.has_input() &&
                      parser.take() == terminal::ParsedInput{terminal::ParsedInput::key, 'A'} &&
                      !parser.has_input(),
                  "after any bytes a plain letter is that letter", fed);
}

// Text without Esc, when it is valid UTF-8, is its characters, as translate_character reads
// them.
void check_plain_text(std::string_view text) {
    // Esc can open a sequence that swallows the characters after it, so text with one has no
    // character by character expectation.
    if (text.find('\x1b') != std::string_view::npos) return;
    const auto code_points = decode_utf8(text);
    if (!code_points) return;
    std::vector<terminal::ParsedInput> expected;
    // A character that translates to none of these three kinds adds nothing to the list, so the
    // parser has to drop it silently as well.
    for (const char32_t c : *code_points) {
        const KeyInput key = terminal::translate_character(c);
        if (key.kind == KeyInput::key)
            expected.push_back({terminal::ParsedInput::key, key.character, key.scan_code});
        if (key.kind == KeyInput::break_request)
            expected.push_back({terminal::ParsedInput::break_request});
        if (key.kind == KeyInput::suspend_request)
            expected.push_back({terminal::ParsedInput::suspend_request, key.character});
    }
    terminal::InputParser parser;
    // Every byte comes at time 0 and no timeout is called, so the parser must hand over each
    // character from its bytes alone.
    for (const char c : text)
        parser.add(static_cast<std::uint8_t>(c), 0);
    std::vector<terminal::ParsedInput> parsed;
    while (parser.has_input())
        parsed.push_back(parser.take());
    require(parsed == expected, "valid UTF-8 text is its characters", quoted(text));
}

void check_conversions(std::string_view text) {
    const std::string cp437 = utf8_to_cp437(text);
    // This holds for malformed input as well, for which the exact comparison below is skipped.
    require(cp437.size() <= text.size(), "no byte comes from nothing", quoted(text));
    if (const auto code_points = decode_utf8(text)) {
        std::string expected;
        for (const char32_t c : *code_points) {
            // Characters that CP437 lacks are left out, so a converter that put a substitute in
            // their place would fail.
            if (const auto byte = unicode_to_cp437(c)) expected += static_cast<char>(*byte);
        }
        require(cp437 == expected, "valid UTF-8 keeps every character CP437 can show",
                quoted(text) + " gave " + quoted(cp437));
    }
    // CP437 to UTF-8 and back is the identity, but for byte 0, which shows as a blank.
    std::string blanked(text);
    for (char& c : blanked)
        c = c == '\0' ? ' ' : c;
    // Here the same bytes are read as CP437, where each of the 256 values is a character, so the
    // check needs no valid UTF-8 to start from.
    require(utf8_to_cp437(cp437_to_utf8(text)) == blanked, "CP437 goes to UTF-8 and back",
            quoted(text));
    require(decode_utf8(cp437_to_utf8(text)).has_value(), "CP437 becomes valid UTF-8",
            quoted(text));
}

void check_translations(Bytes bytes) {
    while (!bytes.empty()) {
        // Any 32-bit value is tried, surrogates and values beyond 0x10FFFF included. One round
        // takes eight bytes: four here and two each for column and row.
        const std::uint32_t value = bytes.quad();
        const std::string context = std::to_string(value);
        const KeyInput from_character = terminal::translate_character(value);
        check_key(from_character, "character " + context);
        // Characters below 0x20 are left out, as they are control keys and not the glyphs CP437
        // shows for those bytes. For the rest the way back must match: if U+00E4 becomes 0x84,
        // then 0x84 must give U+00E4.
        if (from_character.kind == KeyInput::key && from_character.character >= 0x20) {
            require(cp437_to_unicode(from_character.character) == value,
                    "a character key shows the character typed", context);
        }

        // Clicks on the grids of the three modes, from anywhere a report may name.
        static constexpr int grids[][2] = {{25, 14}, {30, 16}, {25, 16}};
        // Each grid is its rows and the pixel height of a row, so 25 by 14 makes 350 lines. The
        // value chooses the button as well: 7 takes the second grid, since 7 % 3 is 1, and is a
        // press, since bit 4 is set.
        const auto& grid = grids[value % 3];
        // The cast makes half of the values negative: 0xFFFF is column -1.
        const int column = static_cast<std::int16_t>(bytes.word());
        const int row = static_cast<std::int16_t>(bytes.word());
        const bool pressed = value & 4;
        const auto click = terminal::translate_click(column, row, pressed, grid[0], grid[1]);
        const bool inside = column >= 0 && column < 80 && row >= 0 && row < grid[0];
        const std::string where = std::to_string(column) + "," + std::to_string(row);
        // A release outside must still give a click, so that a button pressed inside and let go
        // beyond the edge is seen to be released.
        require(click.has_value() == (inside || !pressed),
                "a press outside is dropped, everything else counts", where);
        if (click) {
            // This covers those releases from outside too: their cell is off the grid, yet x and y
            // must still be pixels of the mode.
            require(click->x >= 0 && click->x < 640 && click->y >= 0 &&
                        click->y < grid[0] * grid[1] && click->left_button == pressed,
                    "a click lands on the framebuffer", where);
        }
    }
}

}  // namespace
}  // namespace stundenring::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring::fuzz;
    // The four checks read the same input from its first byte, each in its own way; Bytes goes by
    // value, so one reader's position does not move the other's.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_conversions(text);
    check_plain_text(text);
    check_parser(Bytes(data, size));
    check_translations(Bytes(data, size));
    return 0;
}
