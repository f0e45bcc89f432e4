// The terminal's key and click translations, as tables.
#include "machines/terminal/key_table.h"

#include <gtest/gtest.h>

#include <set>

namespace stundenring::terminal {
namespace {

KeyInput character_key(std::uint8_t character) {
    return {KeyInput::key, character, 0};
}
KeyInput scan_key(std::uint8_t scan_code) {
    return {KeyInput::key, 0, scan_code};
}

TEST(KeyTableTest, KeyCodes) {
    struct Case {
        int key_code;
        KeyInput expected;
    };
    const Case cases[] = {
        {KEY_LEFT, scan_key(scan::left)},
        {KEY_RIGHT, scan_key(scan::right)},
        {KEY_UP, scan_key(scan::up)},
        {KEY_DOWN, scan_key(scan::down)},
        {KEY_HOME, scan_key(scan::home)},
        {KEY_END, scan_key(scan::end)},
        {KEY_PPAGE, scan_key(scan::page_up)},
        {KEY_NPAGE, scan_key(scan::page_down)},
        {KEY_IC, scan_key(scan::insert)},
        {KEY_DC, scan_key(scan::del)},
        {KEY_FIND, scan_key(scan::home)},
        {KEY_SELECT, scan_key(scan::end)},
        {KEY_A1, scan_key(scan::home)},
        {KEY_C3, scan_key(scan::page_down)},
        {KEY_F(1), scan_key(scan::f1)},
        {KEY_F(10), scan_key(scan::f10)},
        {KEY_F(11), scan_key(scan::f11)},
        {KEY_F(12), scan_key(scan::f12)},
        {KEY_BACKSPACE, character_key(8)},
        {KEY_ENTER, character_key(13)},
        {KEY_F(13), {}},
        {KEY_BTAB, {}},
        {KEY_MOUSE, {}},
        {KEY_RESIZE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_code);
        EXPECT_EQ(translate_key_code(c.key_code), c.expected);
    }
}

TEST(KeyTableTest, EveryKeyCodeHasOneScanCode) {
    std::set<int> codes;
    for (const auto& [code, scan_code] : scan_code_table) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(codes.insert(code).second);
        EXPECT_NE(scan_code, 0);
    }
    std::set<std::string_view> sequences;
    for (const auto& [sequence, code] : extra_key_sequences) {
        EXPECT_TRUE(sequences.insert(sequence).second);
        EXPECT_EQ(sequence.front(), '\033');
        EXPECT_TRUE(code == KEY_HOME || code == KEY_END);
    }
}

TEST(KeyTableTest, Characters) {
    struct Case {
        char32_t character;
        KeyInput expected;
    };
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
