// The line input's key handling, key by key.
#include <gtest/gtest.h>

#include <vector>

#include "console/line_editor.h"
#include "console/scan_codes.h"

namespace stundenring {
namespace {

// Feeds single keys to apply_line_key and compares the text and cursor it leaves in a LineEdit. A
// key is a character byte plus a scan code; ch and sc each fill one half and set the other to 0.
// The edit is changed in place, so each key acts on what the keys before it left, and the returned
// LineAction tells whether the line goes on, beeps or is finished.
struct Key {
    std::uint8_t character, scan_code;
};
constexpr Key ch(char c) {
    return Key{static_cast<std::uint8_t>(c), 0};
}
constexpr Key sc(std::uint8_t code) {
    return Key{0, code};
}

TEST(LineEditorTest, KeysEditTheLineAndMoveTheCursor) {
    struct Case {
        const char* name;
        const char* start;
        std::size_t start_cursor;
        bool overwrite;
        std::vector<Key> keys;
        const char* expected;
        std::size_t expected_cursor;
    };
    // The cursor counts bytes from 0. In the first case "12" has the cursor at 2, left moves it to
    // 1, and '3' goes in there: "132", cursor 2. In overwrite mode x and y replace b and c, then z
    // finds no byte under the cursor and is appended.
    const Case cases[] = {
        {"insert before the cursor",
         "",
         0,
         false,
         {ch('1'), ch('2'), sc(scan::left), ch('3')},
         "132",
         2},
        {"home then delete",
         "",
         0,
         false,
         {ch('a'), ch('b'), sc(scan::home), sc(scan::del)},
         "b",
         0},
        {"esc empties", "", 0, false, {ch('4'), ch('5'), ch(27), ch('7')}, "7", 1},
        {"overwrite replaces and appends", "abc", 1, true, {ch('x'), ch('y'), ch('z')}, "axyz", 4},
        {"backspace", "abc", 2, false, {ch(8), ch(8), ch(8)}, "c", 0},
        {"delete at the end does nothing", "abc", 3, false, {sc(scan::del)}, "abc", 3},
        {"left stops at 0, right at the end",
         "ab",
         1,
         false,
         {sc(scan::left), sc(scan::left), sc(scan::right), sc(scan::right), sc(scan::right)},
         "ab",
         2},
        {"up and down are home and end", "abc", 1, false, {sc(scan::down)}, "abc", 3},
        {"up", "abc", 2, false, {sc(scan::up)}, "abc", 0},
        {"end", "abc", 0, false, {sc(scan::end)}, "abc", 3},
        {"other keys are ignored",
         "ab",
         1,
         false,
         {ch(9), ch(1), ch(31), sc(scan::f1), sc(scan::insert), sc(scan::page_up)},
         "ab",
         1},
        {"bytes above 127 are characters", "", 0, false, {ch('\x84'), ch('\xFF')}, "\x84\xFF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEdit edit{c.start, c.start_cursor};
        for (const Key key : c.keys) {
            EXPECT_NE(apply_line_key(edit, c.overwrite, key.character, key.scan_code),
                      LineAction::finished);
        }
        EXPECT_EQ(edit, (LineEdit{c.expected, c.expected_cursor}));
    }
}

TEST(LineEditorTest, ReturnAndLineFeedFinish) {
    LineEdit edit{"x", 1};
    EXPECT_EQ(apply_line_key(edit, false, 13, 0), LineAction::finished);
    EXPECT_EQ(apply_line_key(edit, false, 10, 0), LineAction::finished);
    // Finishing changes neither text nor cursor, so the second call still works on the same edit.
    EXPECT_EQ(edit, (LineEdit{"x", 1}));
}

TEST(LineEditorTest, AFullLineBeepsInInsertModeAndOnlyReplacesInOverwriteMode) {
    const std::string full(line_capacity, 'a');
    LineEdit edit{full, 10};
    EXPECT_EQ(apply_line_key(edit, false, 'b', 0), LineAction::beep);
    EXPECT_EQ(edit, (LineEdit{full, 10}));

    EXPECT_EQ(apply_line_key(edit, true, 'b', 0), LineAction::edited);
    EXPECT_EQ(edit.line.size(), line_capacity);
    EXPECT_EQ(edit.line[10], 'b');

    // Past the last byte there is nothing to replace and no room to append.
    edit.cursor = line_capacity;
    EXPECT_EQ(apply_line_key(edit, true, 'c', 0), LineAction::ignored);
    EXPECT_EQ(edit.line.size(), line_capacity);
}

}  // namespace
}  // namespace stundenring
