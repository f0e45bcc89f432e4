// The kept terminal picture: what it pictures again and the small-terminal note.
#include "machines/terminal/screen_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::terminal {
namespace {

// Draws on a real Console, lets a ScreenImage picture its screen, and checks which cells come back
// and where they land in a terminal. update() returns the cells that differ from the picture it
// kept and then keeps the new ones, so the tests update before they read cells. terminal_cell(),
// image_origin() and cursor_cell() then share one placement: centred when the terminal is larger,
// kept to the top left when it is smaller. Console positions count from 1, image and terminal
// cells from 0.
TEST(ScreenImageTest, PicturesOnlyWhatChangedAndNothingForTheSameGeneration) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    ScreenImage image;
    // A fresh image has nothing to compare with, so all 2000 cells count as changed.
    EXPECT_EQ(image.update(console.screen()).size(), 25u * 80);
    EXPECT_EQ(image.rows(), 25);
    EXPECT_EQ(image.cell_height(), 14);
    EXPECT_TRUE(image.update(console.screen()).empty());

    console.set_color(3);
    console.print_at(70, 1, {"12:34:56"});
    console.print_at(70, 1, {"12:34:57"});
    console.print_at(1, 20, {"X"});
    EXPECT_FALSE(image.is_current(console.screen()));
    std::vector<ImageCell> changed = image.update(console.screen());
    // Sorting by row and then column keeps the test independent of the order in which update()
    // lists the cells.
    std::sort(changed.begin(), changed.end(), [](const ImageCell& a, const ImageCell& b) {
        return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    });
    std::vector<ImageCell> expected;
    // Eight characters printed from column 70 cover cells 69 to 76. They were printed twice before
    // the update, yet each cell is expected once.
    for (int column = 69; column < 77; ++column)
        expected.push_back({column, 0});
    expected.push_back({0, 19});
    EXPECT_EQ(changed, expected);
    EXPECT_TRUE(image.is_current(console.screen()));
    EXPECT_EQ(image.at(69, 0), (TerminalCell{U'1', 3, 0}));
    EXPECT_EQ(image.at(76, 0), (TerminalCell{U'7', 3, 0}));

    // The same text again moves the generation but changes no cell.
    console.print_at(70, 1, {"12:34:56"});
    // The image last held this text, and the 56 printed before it is gone by the time of the
    // update, so the comparison finds no difference.
    console.print_at(70, 1, {"12:34:57"});
    EXPECT_TRUE(image.update(console.screen()).empty());

    // A new mode is pictured from scratch in its own geometry.
    console.set_screen_mode(0x12);
    EXPECT_EQ(image.update(console.screen()).size(), 30u * 80);
    EXPECT_EQ(image.rows(), 30);
    // This cell held a digit in the old mode; the mode change blanked it.
    EXPECT_EQ(image.at(69, 0), (TerminalCell{U' ', 0, 0}));
}

TEST(ScreenImageTest, ForgetPicturesEveryCellAgain) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    ScreenImage image;
    image.update(console.screen());
    // The copy carries the generation the image has already seen, so the edits made to it directly
    // below go unnoticed.
    Framebuffer copy = console.screen();
    // A change the generation does not tell.
    copy.row_pixels(0)[0] = 15;
    copy.cell(0, 0) = drawn_cell;
    // An equal generation ends the update before any cell is compared. Code that changes a
    // framebuffer without moving its generation therefore has to call forget() to get it shown.
    EXPECT_TRUE(image.update(copy).empty());
    image.forget();
    EXPECT_EQ(image.update(copy).size(), 25u * 80);
    EXPECT_NE(image.at(0, 0), (TerminalCell{U' ', 0, 0}));
}

TEST(ScreenImageTest, TerminalCellsAndTheNote) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    console.set_color(4);
    console.print_at(1, 20, {"X"});
    console.print_at(79, 25, {"Y"});  // column 80 would scroll
    ScreenImage image;
    image.update(console.screen());
    const TerminalCell note_start{small_terminal_note[0], note_foreground, note_background};
    struct Case {
        TerminalSize size;
        int column, row;
        TerminalCell expected;
    };
    // A size is rows then columns, but the place after it is column then row. In 40 rows by 120
    // columns the margins are (120 - 80) / 2 = 20 and (40 - 25) / 2 = 7, so the Y at cell 78,24
    // appears at 98,31. The surround cases probe the cells just outside the picture: columns 19
    // and 100, rows 6 and 32.
    const Case cases[] = {
        {{25, 80}, 0, 19, {U'X', 4, 0}},
        {{25, 80}, 78, 24, {U'Y', 4, 0}},
        {{40, 120}, 98, 31, {U'Y', 4, 0}},  // centred: 20 columns and 7 rows around
        {{40, 120}, 20, 26, {U'X', 4, 0}},
        {{40, 120}, 19, 26, surround_cell},
        {{40, 120}, 100, 26, surround_cell},
        {{40, 120}, 20, 6, surround_cell},
        {{40, 120}, 20, 32, surround_cell},
        {{41, 121}, 20, 27, {U'X', 4, 0}},  // an odd cell more goes to the right and below
        {{24, 80}, 0, 19, {U'X', 4, 0}},    // the screens use rows 1 to 23: no note
        {{24, 80}, 0, 23, {U' ', 0, 0}},
        {{23, 80}, 0, 19, {U'X', 4, 0}},
        {{22, 80}, 0, 21, note_start},  // the note covers the last row
        {{20, 60}, 0, 19, note_start},
        {{20, 60}, 59, 19, {U' ', note_foreground, note_background}},  // past its end
        {{20, 60}, 0, 18, {U' ', 0, 0}},
        {{25, 79}, 0, 24, note_start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.columns << "x" << c.size.rows << " at " << c.column << "," << c.row);
        EXPECT_EQ(terminal_cell(image, c.size, c.column, c.row), c.expected);
    }
    // The limits are 23 rows and 80 columns, and falling short of either one is enough: extra
    // columns don't make up for missing rows, nor the reverse.
    EXPECT_FALSE(is_too_small({25, 80}));
    EXPECT_FALSE(is_too_small({23, 80}));
    EXPECT_TRUE(is_too_small({22, 80}));
    EXPECT_TRUE(is_too_small({25, 79}));
    EXPECT_FALSE(is_too_small({24, 200}));
    EXPECT_LE(small_terminal_note.size(), 60u) << "the whole note fits a 60-column terminal";
}

TEST(ScreenImageTest, ImageOriginCentresTheScreen) {
    struct Case {
        TerminalSize size;
        int image_rows;
        CellOffset expected;
    };
    // Each margin is half the spare space, rounded down and never below zero. For 43 rows and an
    // image of 30, 13 / 2 gives 6; for 28 rows and 30, the negative margin becomes 0.
    const Case cases[] = {
        {{25, 80}, 25, {0, 0}},   {{24, 80}, 25, {0, 0}},   {{20, 60}, 25, {0, 0}},
        {{43, 132}, 25, {26, 9}}, {{43, 132}, 30, {26, 6}}, {{26, 81}, 25, {0, 0}},
        {{28, 84}, 30, {2, 0}},  // the intro, taller than the terminal, keeps its top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.columns << "x" << c.size.rows << ", " << c.image_rows << " rows");
        EXPECT_EQ(image_origin(c.size, c.image_rows), c.expected);
    }
}

TEST(ScreenImageTest, TheCursorStandsOnTheAttentionsCellInsideTheTerminal) {
    struct Case {
        TerminalSize size;
        CellPlace attention;
        CellOffset expected;
    };
    // The origin is added first and the result is then held inside the terminal: 61 + 26 = 87 and
    // 22 + 9 = 31 in the large one, while 61,22 is pulled back to 59,19 in 60 columns by 20 rows.
    const Case cases[] = {
        {{25, 80}, {61, 22}, {61, 22}},
        {{43, 132}, {61, 22}, {87, 31}},  // centred as the picture is
        {{20, 60}, {61, 22}, {59, 19}},   // too small: its last cell
        {{25, 80}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.columns << "x" << c.size.rows);
        EXPECT_EQ(cursor_cell(c.size, 25, c.attention), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::terminal
