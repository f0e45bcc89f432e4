// The terminal's key and click translations, as tables.
#include "machines/terminal/key_table.h"

#include <gtest/gtest.h>

#include <set>
#include <type_traits>

namespace stundenring::terminal {
namespace {

// Checks the tables that turn terminal key sequences into PC scan codes, and the functions that
// translate characters and clicks. The first two tests walk the tables entry by entry, so an added
// entry is tested without a new case here; the last two compare fixed inputs with fixed results.
// No test leaves state for another.
KeyInput character_key(std::uint8_t character) {
    return {KeyInput::key, character, 0};
}

// Each sequence once, each table key a real one, and every PC key without a character
// reachable from the terminal.
TEST(KeyTableTest, EverySequenceOnceAndEveryPcKeyReachable) {
    std::set<std::uint8_t> scan_codes;
    // Checks one table and pools its scan codes in scan_codes for the comparison at the end. The
    // set of keys is local to each call, so two tables may use the same key but one table may not
    // repeat it. Scan codes may repeat, since several sequences can stand for one key.
    const auto take = [&](const auto& table) {
        std::set<std::decay_t<decltype(table.front().first)>> keys;
        for (const auto& [key, scan_code] : table) {
            SCOPED_TRACE(static_cast<int>(key));
            EXPECT_TRUE(keys.insert(key).second);
            EXPECT_NE(scan_code, 0);
            scan_codes.insert(scan_code);
        }
    };
    take(tilde_keys);
    take(letter_keys);
    take(keypad_keys);
    take(linux_console_keys);
    std::set<std::uint8_t> every_pc_key;
    for (const auto& [plain, with_alt] : scan::alt_keys) {
        every_pc_key.insert(plain);
        EXPECT_NE(with_alt, plain);
        EXPECT_EQ(scan::with_alt(plain, true), with_alt);
        EXPECT_EQ(scan::with_alt(plain, false), plain);
    }
    // Set equality works both ways: it fails for a key in alt_keys that no sequence reaches, and
    // for a scan code in the four tables that alt_keys doesn't list.
    EXPECT_EQ(scan_codes, every_pc_key);
}

TEST(KeyTableTest, AltScanCodesAreDistinct) {
    std::set<std::uint8_t> codes;
    for (const auto& [character, scan_code] : scan::alt_characters) {
        SCOPED_TRACE(static_cast<int>(character));
        EXPECT_TRUE(codes.insert(scan_code).second);
        EXPECT_EQ(scan::alt_scan_code(static_cast<std::uint8_t>(character)), scan_code);
    }
    // The same set goes on collecting, so a key's Alt code that equals a character's Alt code
    // fails here too.
    for (const auto& [plain, with_alt] : scan::alt_keys)
        EXPECT_TRUE(codes.insert(with_alt).second);
    EXPECT_EQ(scan::alt_scan_code('Q'), 0x10);
    EXPECT_EQ(scan::alt_scan_code('1'), 0x78);
    EXPECT_EQ(scan::alt_scan_code('0'), 0x81);
    // Zero is the answer for a character without an Alt scan code, whether ASCII or beyond it.
    EXPECT_EQ(scan::alt_scan_code('!'), 0);
    EXPECT_EQ(scan::alt_scan_code(0x84), 0);  // ä
}

TEST(KeyTableTest, Characters) {
    struct Case {
        char32_t character;
        KeyInput expected;
    };
    // An empty expected value is a default KeyInput, the result for NUL and for characters that
    // have no CP437 code.
    const Case cases[] = {
        {U'a', character_key('a')},
        {U' ', character_key(' ')},
        {U'~', character_key('~')},
        {U'ä', character_key(0x84)},
        {U'ß', character_key(0xE1)},
        {U'Ü', character_key(0x9A)},
        {U'\r', character_key(13)},  // Return, kept by nonl()
        {U'\n', character_key(10)},  // Ctrl+Return
        {U'\t', character_key(9)},
        {U'\x1B', character_key(27)},
        {U'\x7F', character_key(8)},  // Backspace as most terminals send it
        {U'\b', character_key(8)},
        {U'\x01', character_key(1)},  // Ctrl+A
        {U'\x03', {KeyInput::break_request}},
        {U'\x1A', {KeyInput::suspend_request, 26}},  // Ctrl+Z
        {U'\0', {}},
        {U'€', {}},
        {U'\u4E00', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.character));
        EXPECT_EQ(translate_character(c.character), c.expected);
    }
}

TEST(KeyTableTest, ClicksLandAtTheCellCentre) {
    struct Case {
        int column, row;
        bool pressed;
        int rows, cell_height;
        std::optional<MouseInput> expected;
    };
    // Cells are 8 pixels wide, so column 79 gives 79 * 8 + 4 = 636, and row 24 of height 14 gives
    // 24 * 14 + 7 = 343. A press outside the 80 columns or the given rows yields nothing, while a
    // release there is clamped to the last cell: 95,40 becomes 79,24.
    const Case cases[] = {
        {0, 0, true, 25, 14, MouseInput{4, 7, true}},
        {0, 0, false, 25, 14, MouseInput{4, 7, false}},
        {79, 24, true, 25, 14, MouseInput{636, 343, true}},
        {10, 29, true, 30, 16, MouseInput{84, 472, true}},
        {80, 3, true, 25, 14, std::nullopt},                   // right of the framebuffer
        {5, 25, true, 25, 14, std::nullopt},                   // below it
        {95, 40, false, 25, 14, MouseInput{636, 343, false}},  // a release still lets go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " " << c.pressed);
        EXPECT_EQ(translate_click(c.column, c.row, c.pressed, c.rows, c.cell_height), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::terminal
