// Text output on the screen: placing, wrap, scroll, opaque cells, colours, drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring {

// Draws through Console on a virtual machine and reads the result back as text cells, colours,
// print positions, pixels and changed areas. ScreenTest switches to mode 0x10 before its tests,
// which gives 80 by 25 cells of 8 by 14 pixels. print_at counts columns and rows from 1, while a
// PrintPosition holds pixels from 0 across and a row from 1. The damage tests compare framebuffer
// generations, so each drawing call between two readings matters. PrintTo makes failed area
// comparisons readable and stays outside the unnamed namespace so that argument-dependent lookup
// from gtest finds it.
void PrintTo(const PixelRect& area, std::ostream* out) {
    *out << area.width << "x" << area.height << "+" << area.x << "+" << area.y;
}

namespace {

// console is constructed from machine, so machine must be declared first: members are built in
// this order and destroyed in reverse.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { console.set_screen_mode(0x10); }
    VirtualMachine machine;
    Console console{machine};
};

TEST_F(ScreenTest, PlacesTextAndClampsPositionsOutsideTheGrid) {
    struct Case {
        int column, row;
        int shown_column, shown_row;
    };
    // A position outside the grid goes to the last column or row, not to the nearest edge: column
    // -7 shows at 80 and row 0 at 25.
    const Case cases[] = {
        {1, 1, 1, 1},   {80, 25, 80, 25}, {0, 5, 80, 5},      {81, 5, 80, 5},
        {-7, 5, 80, 5}, {5, 0, 5, 25},    {5, 26, 5, 25},     {5, -3, 5, 25},
        {0, 0, 80, 25}, {45, 17, 45, 17}, {100000, 7, 80, 7}, {7, -100000, 7, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "print_at(" << c.column << ", " << c.row << ")");
        console.clear_screen();
        console.print_at(c.column, c.row, {"X"});
        // Filling the last cell of the last row wraps, and so scrolls the X up a row.
        const bool scrolled = c.shown_column == 80 && c.shown_row == 25;
        EXPECT_EQ(machine.text(c.shown_column, c.shown_row - (scrolled ? 1 : 0), 1), "X");
        // An X in column 45 ends at pixel 8 * 45 = 360. In column 80 the wrap comes at once,
        // giving pixel 0 of the next row, or of row 25 again after a scroll.
        const PrintPosition after = c.shown_column < 80
                                        ? PrintPosition{8 * c.shown_column, c.shown_row}
                                        : PrintPosition{0, scrolled ? 25 : c.shown_row + 1};
        EXPECT_EQ(console.print_position(), after);
    }
}

TEST_F(ScreenTest, LongTextWrapsAtColumn80AndLineEndMovesOneRowFurther) {
    // From column 2, 79 bytes fill the row exactly to column 80. The wrap alone moves to row 4,
    // and the line end then adds a further step to row 5.
    const std::string text(79, 'a');
    console.print_at(2, 3, {text});
    EXPECT_EQ(machine.row_text(3), " " + text);
    EXPECT_EQ(console.print_position(), (PrintPosition{0, 4}));

    console.print_at(2, 3, {text}, LineEnd::yes);
    EXPECT_EQ(console.print_position(), (PrintPosition{0, 5}));

    console.print_at(75, 6, {"abcdefghij"});
    EXPECT_EQ(machine.text(75, 6, 6), "abcdef");
    EXPECT_EQ(machine.text(1, 7, 4), "ghij");
}

TEST_F(ScreenTest, ControlBytesMoveThePrintPositionAndBeep) {
    // The backspace steps back one cell, so c replaces b. The return goes to column 1 of the same
    // row, and the line feed goes down without changing the column: X leaves the position at
    // column 2, where Y lands.
    console.print_at(10, 4, {"ab\bc", "\rX", "\nY"});
    EXPECT_EQ(machine.text(10, 4, 2), "ac");
    EXPECT_EQ(machine.text(1, 4, 1), "X");
    EXPECT_EQ(machine.text(2, 5, 1), "Y");

    console.print_at(1, 8, {"\bZ"});  // no step left of column 1
    EXPECT_EQ(machine.text(1, 8, 1), "Z");

    console.print_at(3, 9, {"\a\a"});
    EXPECT_EQ(machine.beep_count(), 2);
    // Bells take no cell: the position is still column 3, pixel 16.
    EXPECT_EQ(console.print_position(), (PrintPosition{16, 9}));
}

TEST_F(ScreenTest, MovingDownFromTheLastRowScrollsTheScreen) {
    console.print_at(1, 24, {"upper"});
    console.print_at(1, 25, {"lower"}, LineEnd::yes);
    EXPECT_EQ(machine.row_text(23), "upper");
    EXPECT_EQ(machine.row_text(24), "lower");
    EXPECT_EQ(machine.row_text(25), "");
    EXPECT_EQ(console.print_position(), (PrintPosition{0, 25}));

    console.print_at(1, 25, {std::string(80, 'w')});  // the wrap after column 80 scrolls too
    EXPECT_EQ(machine.row_text(24), std::string(80, 'w'));
    // The second scroll takes "upper" from row 23 to row 22.
    EXPECT_EQ(machine.row_text(22), "upper");
}

TEST_F(ScreenTest, EveryByteRepaintsItsWholeCell) {
    console.print_at(5, 5, {"A"});
    console.print_at(5, 5, {"-"});
    // The '-' must stand alone, with the strokes of the A painted over by the background;
    // otherwise both would show in one cell.
    EXPECT_EQ(machine.cell(5, 5), (Cell{'-', 15, 0, true}));
    console.print_at(5, 5, {" "});
    EXPECT_EQ(machine.cell(5, 5), (Cell{' ', 15, 0, true}));
    EXPECT_TRUE(machine.cell(5, 5).is_blank());
}

TEST_F(ScreenTest, ColourStateSurvivesClearingButNotAModeSwitch) {
    console.set_color(6);
    console.clear_screen();
    console.print_at(1, 1, {"brown"});
    EXPECT_EQ(machine.foreground(1, 1, 5), 6);
    EXPECT_EQ(console.print_position(), (PrintPosition{40, 1}));

    console.set_screen_mode(0x10);
    EXPECT_EQ(console.print_position(), (PrintPosition{}));
    EXPECT_EQ(machine.row_text(1), "");
    console.print_at(1, 1, {"white"});
    EXPECT_EQ(machine.foreground(1, 1, 5), 15);
}

TEST_F(ScreenTest, ModesHaveTheirGeometry) {
    // 480 / 16 gives 30 rows here, so row 31 is shown in row 30; mode 0x10 has 350 / 14 = 25.
    console.set_screen_mode(0x12);
    EXPECT_EQ(console.screen().height, 480);
    EXPECT_EQ(console.screen().cell_height, 16);
    console.print_at(1, 31, {"last"});
    EXPECT_EQ(machine.text(1, 30, 4), "last");

    console.set_screen_mode(0x10);
    EXPECT_EQ(console.screen().height, 350);
    EXPECT_EQ(console.screen().cell_height, 14);
}

TEST_F(ScreenTest, ExchangedByteShowsAsABlockInTheForeground) {
    console.set_color(5);
    console.print_at(36, 19, {"1"});
    console.print_exchanged(' ');
    EXPECT_EQ(machine.cell(37, 19), (Cell{' ', 0, 5, true}));
    // Pixel 35 * 8 = 280 is the left edge of column 36, so the block lands on the "1" printed
    // there. Foreground and background are swapped for the cell alone; the console's own colours
    // stay 5 on 0.
    console.set_print_position(PrintPosition{35 * 8, 19});
    console.print_exchanged('1');
    EXPECT_EQ(machine.cell(36, 19), (Cell{'1', 0, 5, true}));
    EXPECT_EQ(console.foreground(), 5);
    EXPECT_EQ(console.background(), 0);
}

TEST_F(ScreenTest, CirclesAndLinesAreClippedAtTheScreenEdge) {
    console.set_screen_mode(0x12);
    console.set_color(6);
    console.draw_circle(300, 200, 204);  // its top lies above y = 0
    const Framebuffer& screen = console.screen();
    EXPECT_EQ(screen.at(300 + 204, 200), 6);
    EXPECT_EQ(screen.at(300 - 204, 200), 6);
    EXPECT_EQ(screen.at(300, 200 + 204), 6);
    // The top would be at y = -4. Pixels out there are dropped, not pushed onto row 0.
    EXPECT_EQ(screen.at(300, 0), 0);

    console.draw_circle(10, 10, 0);
    EXPECT_EQ(screen.at(10, 10), 6);
    EXPECT_EQ(screen.at(11, 10), 0);

    console.set_color(4);
    console.draw_line(-100, 240, 1000, 240);
    EXPECT_EQ(screen.at(0, 240), 4);
    EXPECT_EQ(screen.at(639, 240), 4);
    console.draw_line(20, 300, 30, 310);  // both end points included
    EXPECT_EQ(screen.at(20, 300), 4);
    EXPECT_EQ(screen.at(25, 305), 4);
    EXPECT_EQ(screen.at(30, 310), 4);
    // These have no expected pixels. The ends of the 16-bit range, which coordinate() can return,
    // only have to be handled without a crash or an endless loop.
    console.draw_circle(-32768, 32767, 32767);
    console.draw_line(-32768, -32768, 32767, 32767);
}

TEST(ScreenModeTest, ADisplayWithoutTheGraphicsModeStopsWithError61) {
    VirtualMachine machine;
    // The refusal must be set before the mode is asked for, which is why this test builds its own
    // machine: the fixture's SetUp would already have switched to graphics.
    machine.refuse_graphics_modes();
    Console console(machine);
    try {
        console.set_screen_mode(0x10);
        FAIL() << "no runtime error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number, 61);
    }
    console.set_screen_mode(3);  // the text mode is always there
    EXPECT_EQ(runtime_error_message(61).find("61") != std::string::npos, true);
}

// Converting a double that doesn't fit an integer type is undefined in C++, so huge values and NaN
// need their own results: the ends of the 16-bit range and 0.
TEST(CoordinateTest, CutsTowardsZeroAndSaturates) {
    EXPECT_EQ(coordinate(45.0), 45);
    EXPECT_EQ(coordinate(7.9), 7);
    EXPECT_EQ(coordinate(-2.5), -2);
    EXPECT_EQ(coordinate(1e300), 32767);
    EXPECT_EQ(coordinate(-1e300), -32768);
    EXPECT_EQ(coordinate(std::nan("")), 0);
}

}  // namespace
}  // namespace stundenring

namespace stundenring {
namespace {

TEST_F(ScreenTest, TheFramebufferTellsWhereItChanged) {
    using Bands = std::vector<PixelRect>;
    const Framebuffer& screen = console.screen();
    const PixelRect whole{0, 0, 640, 350};
    const std::uint64_t drawn = screen.generation;
    EXPECT_EQ(screen.damage_since(drawn), Bands{});
    EXPECT_EQ(screen.damage_since(drawn - 1), Bands{whole});  // the mode switch

    // The header time: only the two cells whose digits changed.
    console.set_color(3);
    console.print_at(70, 1, {"14:07:31"});
    const std::uint64_t header = screen.generation;
    console.print_at(70, 1, {"14:07:42"});
    // Printed from column 70, the last two digits stand in columns 76 and 77: x = 8 * 75 = 600, 16
    // pixels wide.
    EXPECT_EQ(screen.damage_since(header), (Bands{{8 * 75, 0, 16, 14}}));
    // A row further down is a band of its own; two changes in one row are one band.
    console.print_at(2, 8, {"Berlin"});
    console.print_at(20, 8, {"7"});
    console.print_at(70, 1, {"14:07:43"});
    // Berlin starts at x = 8 and the 7 ends at 8 * 20 = 160, so their common band is 152 wide and
    // covers the untouched cells between them. The third header print falls inside the band
    // already there.
    EXPECT_EQ(screen.damage_since(header),
              (Bands{{8 * 75, 0, 16, 14}, {8, 7 * 14, 8 * 20 - 8, 14}}));
    // A line and a circle: their pixels' bounds; what scrolled: everything.
    const std::uint64_t drawings = screen.generation;
    console.draw_line(100, 200, 110, 220);
    // Both ends count: x from 100 to 110 makes 11 pixels, y from 200 to 220 makes 21.
    EXPECT_EQ(screen.damage_since(drawings), (Bands{{100, 200, 11, 21}}));
    console.draw_circle(300, 300, 5);
    EXPECT_EQ(screen.damage_since(drawings), (Bands{{100, 200, 11, 21}, {295, 295, 11, 11}}));
    console.print_at(80, 25, {"x"}, LineEnd::yes);
    EXPECT_EQ(screen.damage_since(screen.generation - 1), (Bands{whole}));

    // Too far back to tell, or a generation moved by hand: everything.
    const std::uint64_t far_back = screen.generation;
    for (int i = 0; i < 40; ++i)
        console.print_at(70, 1, {i % 2 == 0 ? "1" : "2"});
    EXPECT_EQ(screen.damage_since(far_back), (Bands{whole}));
    EXPECT_EQ(screen.damage_since(screen.generation - 2), (Bands{{8 * 69, 0, 8, 14}}));
    Framebuffer copy = screen;
    // No recorded change belongs to the raised number, so the answer has to be the whole screen.
    ++copy.generation;
    EXPECT_EQ(copy.damage_since(screen.generation), (Bands{whole}));
}

TEST_F(ScreenTest, TextPrintedAgainShowsAfterAnyOtherDrawingOverIt) {
    // Printing the same text twice leaves the cells alone the second time; every other way of
    // drawing over them must make the next print paint them again.
    struct Case {
        const char* drawing;
        void (*draw)(Console&);
    };
    // Column 5, row 5 covers x 32 to 39 and y 56 to 69, and the line and circle are placed to
    // cross it. The cursor case leaves the same byte in swapped colours, so comparing bytes alone
    // would wrongly skip the repaint.
    const Case cases[] = {
        {"a line", [](Console& c) { c.draw_line(32, 60, 40, 70); }},
        {"a circle", [](Console& c) { c.draw_circle(36, 63, 3); }},
        {"clearing", [](Console& c) { c.clear_screen(); }},
        {"a scroll", [](Console& c) { c.print_at(1, 25, {"x"}, LineEnd::yes); }},
        {"a mode switch", [](Console& c) { c.set_screen_mode(0x10); }},
        {"the cursor",
         [](Console& c) {
             c.set_print_position({32, 5});
             c.print_exchanged('A');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        console.set_color(14);
        console.print_at(5, 5, {"A"});
        c.draw(console);
        // Set again because the mode switch puts the colour back to 15.
        console.set_color(14);
        console.print_at(5, 5, {"A"});
        EXPECT_EQ(machine.cell(5, 5), (Cell{'A', 14, 0, true}));
    }
}

TEST_F(ScreenTest, OnlyRealChangesMoveTheGeneration) {
    console.print_at(70, 1, {"14:07:31"});
    const std::uint64_t before = console.screen().generation;
    console.print_at(70, 1, {"14:07:31"});
    console.clear_screen();
    const std::uint64_t cleared = console.screen().generation;
    // The repeated print counts nothing and the clear counts one, however many cells it empties.
    EXPECT_EQ(before + 1, cleared);
    console.clear_screen();
    console.set_color(0);
    console.draw_line(0, 0, 100, 100);  // black on black
    EXPECT_EQ(console.screen().generation, cleared);
    console.set_color(3);
    console.print_at(70, 1, {"14:07:32"});
    EXPECT_EQ(console.screen().generation, cleared + 1);
}

}  // namespace
}  // namespace stundenring
