// The line input on the screen: the field, its cursor block, its redraws and its end.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/scan_codes.h"
#include "machines/virtual/virtual_machine.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

// Checks the line input on the virtual screen: the text it returns, the cells it leaves behind and
// the cursor block while editing. Most tests queue the keys first and then call input_line, which
// runs until Return arrives. Where there are more keys than the keyboard buffer holds, they are
// timed to arrive during the input. To look at the field in mid-edit, one test runs the input as a
// program that is advanced step by step.
class InputLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        console.set_screen_mode(0x10);
        console.set_color(5);
    }
    // The keys must include an end key, 13 or 10, or the input would go on waiting. The prompt
    // takes two cells, so the field starts at column + 2.
    std::string type_line(int column, int row, const std::vector<std::pair<int, int>>& keys) {
        for (const auto& [character, scan_code] : keys) {
            machine.type_key(static_cast<std::uint8_t>(character),
                             static_cast<std::uint8_t>(scan_code));
        }
        console.print_at(column, row, {"> "});
        std::string line;
        console.input_line(line);
        return line;
    }
    VirtualMachine machine;
    Console console{machine};
};

TEST_F(InputLineTest, StoresTheLineAsEdited) {
    struct Case {
        std::vector<std::pair<int, int>> keys;
        std::string line;
    };
    // In the first case the cursor steps back onto the 2, so the 3 goes in before it and gives
    // 132. Escape, 27, empties the line but does not end the input.
    const Case cases[] = {
        {{{'1', 0}, {'2', 0}, {0, scan::left}, {'3', 0}, {13, 0}}, "132"},
        {{{'a', 0}, {'b', 0}, {0, scan::home}, {0, scan::del}, {13, 0}}, "b"},
        {{{'4', 0}, {'5', 0}, {27, 0}, {'7', 0}, {13, 0}}, "7"},
        {{{13, 0}}, ""},
        {{{'x', 0}, {10, 0}}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(type_line(1, 5, c.keys), c.line);
    }
}

// The field starts at column 42 and the text fills columns 42 to 46. The block stood at 47 and
// then on the last digit, so the check up to column 48 covers every place it has been.
TEST_F(InputLineTest, EndsWithTheTypedTextShownWithoutCursorAndTheNextRow) {
    type_line(40, 14, {{'2', 0}, {'4', 0}, {'.', 0}, {'1', 0}, {'2', 0}, {0, scan::left}, {13, 0}});
    EXPECT_EQ(machine.row_text(14), std::string(39, ' ') + "> 24.12");
    EXPECT_EQ(machine.foreground(40, 14, 12), 5);
    for (int column = 42; column <= 48; ++column) {
        EXPECT_EQ(machine.cell(column, 14).background, 0) << column;
    }
    // The first number is in pixels, the second is a text row.
    EXPECT_EQ(console.print_position(), (PrintPosition{0, 15}));
}

TEST(InputLineFieldTest, ShowsTheCursorAsABlockWhileEditing) {
    testing::VirtualRun run;
    std::string line;
    run.start([&] {
        run.console.set_screen_mode(0x10);
        run.console.set_color(5);
        run.console.print_at(10, 3, {"> "});
        run.console.input_line(line);
        return 0;
    });
    // Typing alone changes nothing on the screen; the program needs machine time to take the keys,
    // and one millisecond is enough for these few.
    const auto after = [&](std::vector<std::pair<int, int>> keys) {
        for (const auto& [character, scan_code] : keys) {
            run.machine.type_key(static_cast<std::uint8_t>(character),
                                 static_cast<std::uint8_t>(scan_code));
        }
        run.run_for_ns(1'000'000);
    };
    // The block is the cursor byte in exchanged colours; at the end it is a blank.
    EXPECT_EQ(run.machine.cell(12, 3), (Cell{' ', 0, 5, true}));
    after({{'a', 0}, {'b', 0}});
    EXPECT_EQ(run.machine.text(12, 3, 3), "ab ");
    EXPECT_EQ(run.machine.cell(14, 3), (Cell{' ', 0, 5, true}));
    // Two steps left put the block on the a, which shows in exchanged colours, while the b has its
    // normal ones back.
    after({{0, scan::left}, {0, scan::left}});
    EXPECT_EQ(run.machine.cell(12, 3), (Cell{'a', 0, 5, true}));
    EXPECT_EQ(run.machine.cell(13, 3), (Cell{'b', 5, 0, true}));
    // The print position stays at the start of the field, column 12 or pixel 88, wherever the
    // cursor is.
    EXPECT_EQ(run.console.print_position(), (PrintPosition{11 * 8, 3}));
    after({{'c', 0}, {13, 0}});
    EXPECT_EQ(line, "cab");
    // The status shows that input_line returned and the program ran to its end.
    EXPECT_EQ(run.exit_status(), 0);
    EXPECT_EQ(run.machine.text(12, 3, 4), "cab ");
    EXPECT_EQ(run.machine.foreground(12, 3, 4), 5);
}

TEST_F(InputLineTest, ShorterLinesAreRedrawnOverTheOldOnes) {
    // The marks show how far the redraws reach: prompt and field cover the first 7 of the 20, and
    // 13 remain.
    console.print_at(1, 8, {std::string(20, '#')});
    const std::string line =
        type_line(1, 8, {{'a', 0}, {'b', 0}, {'c', 0}, {8, 0}, {8, 0}, {13, 0}});
    EXPECT_EQ(line, "a");
    // The field's cells up to where the cursor block stood are blank; the rest is untouched.
    EXPECT_EQ(machine.row_text(8), "> a    " + std::string(13, '#'));
}

TEST_F(InputLineTest, AFullLineBeeps) {
    // 255 characters fill the line, so the y is refused with the one beep, and Return still ends
    // the input.
    std::vector<std::pair<int, int>> keys(255, {'x', 0});
    keys.push_back({'y', 0});
    keys.push_back({13, 0});
    // More keys than the keyboard buffer holds: feed them while the line is being edited.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // One key per millisecond lets the input empty the buffer in time, so a beep can only come
        // from the full line.
        machine.type_key_later(static_cast<std::int64_t>(i) * 1'000'000,
                               static_cast<std::uint8_t>(keys[i].first));
    }
    console.print_at(1, 2, {"> "});
    std::string line;
    console.input_line(line);
    EXPECT_EQ(line, std::string(255, 'x'));
    EXPECT_EQ(machine.beep_count(), 1);
}

// Eight letters fit behind the prompt in row 25. The other 92 need one full row of 80 and part of
// another, so the screen scrolls twice: the field's start moves to row 23 and "above" from row 24
// to 22.
TEST_F(InputLineTest, AFieldReachingBeyondTheLastRowScrollsWithItsStart) {
    console.print_at(1, 24, {"above"});
    std::vector<std::pair<int, int>> keys;
    for (int i = 0; i < 100; ++i)
        keys.push_back({'a' + i % 26, 0});
    keys.push_back({0, scan::home});
    keys.push_back({'Z', 0});
    keys.push_back({13, 0});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        machine.type_key_later(static_cast<std::int64_t>(i) * 1'000'000,
                               static_cast<std::uint8_t>(keys[i].first),
                               static_cast<std::uint8_t>(keys[i].second));
    }
    console.print_at(71, 25, {"> "});
    std::string line;
    console.input_line(line);
    // An assertion, so that a line of the wrong length ends the test before its parts are
    // compared.
    ASSERT_EQ(line.size(), 101u);
    EXPECT_EQ(line.substr(0, 2), "Za");
    // The field began at column 73 of the last row, which has moved up by two rows.
    EXPECT_EQ(machine.text(71, 23, 10), "> Zabcdefg");
    EXPECT_EQ(machine.row_text(22), "above");
    // Home and the Z left the cursor in the field's first row, now row 23, so printing goes on in
    // row 24, over the rest of the field.
    EXPECT_EQ(console.print_position().row, 24);  // below the cursor's row
}

// The mode belongs to the console, not to one input. The second line types X over the a without
// pressing Insert again. The third switches back first, so its X is put before the a and gives
// "Xa"; overwriting would have left only "X".
TEST_F(InputLineTest, InsertTogglesOverwriteModeAndKeepsItBetweenInputs) {
    EXPECT_FALSE(console.overwrite_mode());
    EXPECT_EQ(
        type_line(1, 5,
                  {{'a', 0}, {'b', 0}, {0, scan::home}, {0, scan::insert}, {'X', 0}, {13, 0}}),
        "Xb");
    EXPECT_TRUE(console.overwrite_mode());
    EXPECT_EQ(type_line(1, 6, {{'a', 0}, {'b', 0}, {0, scan::home}, {'X', 0}, {13, 0}}), "Xb");
    EXPECT_EQ(type_line(1, 7, {{0, scan::insert}, {'a', 0}, {0, scan::home}, {'X', 0}, {13, 0}}),
              "Xa");
}

}  // namespace
}  // namespace stundenring
