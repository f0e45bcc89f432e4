// Framebuffer cells as terminal characters: glyphs, drawings and their colours.
#include "machines/terminal/cell_picture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::terminal {
namespace {

// Draws pixels [x0, x1) x [y0, y1) of the cell (column, row), both from 1, filled.
void fill(Framebuffer& screen, int column, int row, int x0, int x1, int y0, int y1,
          std::uint8_t colour) {
    // The screen keeps an entry for each cell beside its pixels; setting it to drawn_cell makes
    // the cell count as a drawing and not as a character.
    screen.cell(column - 1, row - 1) = drawn_cell;
    for (int y = y0; y < y1; ++y) {
        // Cells count from 1 but pixels from 0: cell (3, 2) at height 16 starts at x 16 on pixel
        // row 16.
        std::uint8_t* line = screen.row_pixels((row - 1) * screen.cell_height + y);
        std::fill(line + (column - 1) * 8 + x0, line + (column - 1) * 8 + x1, colour);
    }
}

TEST(CellPictureTest, GlyphsAreTheirCharactersInTheirColours) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    console.set_color(3);
    // Six code page 437 bytes for columns 1 to 6 of row 1. A hex escape swallows every hex digit
    // after it, so each one here is followed by a backslash, the space or the closing quote.
    console.print_at(1, 1, {"A\x84\x01 \xdb\xe1"});
    console.set_color(12);
    console.print_at(1, 2, {"\xb3"});
    struct Case {
        int column, row;
        TerminalCell expected;
    };
    // The space printed in colour 3 is expected in colours 0 and 0, just like cell (9, 9), where
    // nothing was printed: a blank does not keep the colour it was printed in.
    const Case cases[] = {
        {1, 1, {U'A', 3, 0}}, {2, 1, {U'ä', 3, 0}}, {3, 1, {U'☺', 3, 0}},  {4, 1, {U' ', 0, 0}},
        {5, 1, {U'█', 3, 0}}, {6, 1, {U'ß', 3, 0}}, {1, 2, {U'│', 12, 0}}, {9, 9, {U' ', 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
        EXPECT_EQ(picture_cell(console.screen(), c.column, c.row), c.expected);
    }
}

TEST(CellPictureTest, DrawingsBecomeBlocksOrBraille) {
    constexpr std::uint8_t grey = 7, white = 15, black = 0, red = 4;
    struct Rect {
        int x0, x1, y0, y1;
        std::uint8_t colour;
    };
    struct Case {
        const char* what;
        int cell_height;
        std::uint8_t base;
        std::vector<Rect> rects;
        TerminalCell expected;
    };
    // A shape may be expected with its colours swapped. The right bevel leaves six of eight pixel
    // columns grey, so it is ▊ in grey on black, not a black shape on grey. A braille dot stands
    // for half the width and a quarter of the height: the pixel at x 5, y 13 of 16 falls in the
    // right column, bottom row.
    const Case cases[] = {
        // Fills and the two-pixel bevels of a box, in both cell heights.
        {"top bevel", 16, grey, {{0, 8, 0, 2, white}}, {U'▔', white, grey}},
        {"top bevel", 14, grey, {{0, 8, 0, 2, white}}, {U'▔', white, grey}},
        {"bottom bevel", 14, grey, {{0, 8, 12, 14, black}}, {U'▁', black, grey}},
        {"left bevel", 16, grey, {{0, 2, 0, 16, white}}, {U'▎', white, grey}},
        {"right bevel", 16, grey, {{6, 8, 0, 16, black}}, {U'▊', grey, black}},
        {"lower half", 16, black, {{0, 8, 8, 16, red}}, {U'▄', red, black}},
        {"quadrants", 16, black, {{0, 4, 0, 8, red}, {4, 8, 8, 16, red}}, {U'▚', red, black}},
        {"one quadrant", 14, grey, {{0, 4, 0, 7, red}}, {U'▘', red, grey}},
        {"three quadrants", 16, red, {{0, 4, 0, 8, grey}}, {U'▘', grey, red}},
        // Thin lines keep their place and thinness as braille dots.
        {"vertical line", 16, black, {{7, 8, 0, 16, red}}, {U'⢸', red, black}},
        {"horizontal line", 16, black, {{0, 8, 0, 1, red}}, {U'⠉', red, black}},
        {"middle line", 14, black, {{0, 8, 7, 8, red}}, {U'⠤', red, black}},
        {"one dot", 16, black, {{5, 6, 13, 14, red}}, {U'⢀', red, black}},
        {"corner", 16, grey, {{0, 8, 0, 2, white}, {0, 2, 0, 16, white}}, {U'⡏', white, grey}},
        // Three colours: the second most common one is the ink.
        {"three colours",
         16,
         grey,
         {{0, 8, 0, 2, white}, {0, 8, 14, 16, black}, {0, 8, 15, 16, red}},
         {U'⣉', white, grey}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " in " << c.cell_height);
        Framebuffer screen;
        // The mode fixes the cell height that fill and picture_cell work with, so it has to match
        // the one in the case.
        screen.enter(c.cell_height == 16 ? VideoMode::vga_640x480 : VideoMode::ega_640x350);
        fill(screen, 3, 2, 0, 8, 0, c.cell_height, c.base);
        // Later rectangles paint over earlier ones. With three colours that leaves 96 grey, 16
        // white, 8 black and 8 red pixels, so white is second; the dots expected at the bottom
        // show that black and red count as ink too.
        for (const Rect& r : c.rects)
            fill(screen, 3, 2, r.x0, r.x1, r.y0, r.y1, r.colour);
        EXPECT_EQ(picture_cell(screen, 3, 2), c.expected);
        // For screen readers, the same drawing is a blank in its main colour.
        const std::uint8_t main = c.expected.foreground == c.base ? c.expected.foreground
                                                                  : c.expected.background;
        // The main colour works out as the case's base, whichever side of the expected pair it is
        // on; for the right bevel it is the foreground. Where base and ink cover 64 pixels each,
        // as in the lower half, the black base is expected.
        EXPECT_EQ(picture_cell(screen, 3, 2, Repertoire::unicode, DrawingStyle::blanks),
                  (TerminalCell{U' ', main, main}));
    }
}

// The intro's clock face: every cell with a line in it shows something, every other is blank.
TEST(CellPictureTest, CirclesAndHandsShowWhereTheyAre) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x12);
    console.set_color(6);
    console.draw_circle(300, 200, 200);
    console.draw_circle(300, 200, 195);
    console.draw_line(300, 200, 300, 30);
    console.draw_line(300, 200, 380, 275);
    const Framebuffer& screen = console.screen();
    int drawn = 0;
    for (int row = 1; row <= screen.rows(); ++row) {
        for (int column = 1; column <= Framebuffer::columns; ++column) {
            // Worked out from the raw pixels, independently of picture_cell; cells are 8 by 16 in
            // this mode.
            bool ink = false;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x)
                    ink = ink || screen.at((column - 1) * 8 + x, (row - 1) * 16 + y) != 0;
            }
            const TerminalCell cell = picture_cell(screen, column, row);
            SCOPED_TRACE(testing::Message() << column << "," << row);
            // An empty drawing may come back as a space or as the braille pattern without dots, so
            // both count as blank.
            EXPECT_EQ(cell.character != U' ' && cell.character != U'\u2800', ink);
            if (ink) {
                // Only colours 6 and 0 are on this screen, and the lines are too thin for a cell
                // to come out with the two swapped.
                EXPECT_EQ(cell.foreground, 6);
                EXPECT_EQ(cell.background, 0);
                ++drawn;
            }
        }
    }
    // Without this, a screen on which nothing was drawn would pass, since each cell would be blank
    // as expected.
    EXPECT_GT(drawn, 150);
}

TEST(CellPictureTest, ApproximationPrefersThePlainShapeOnATie) {
    InkMask ink{};
    for (int y = 0; y < 16; ++y)
        ink[y] = y < 8 ? 0xF0 : 0x00;
    // The highest bit is the leftmost pixel, so 0xF0 in the upper eight rows is the top left
    // quadrant.
    EXPECT_EQ(approximate_drawing(ink, 16), (Approximation{U'▘', false}));
    // The complement: 0xF0 becomes 0x0F and 0x00 becomes 0xFF. The cast is there because ~ yields
    // an int. An inverted ▘ would cover the same pixels as ▟, and the shape that needs no
    // inversion has to win.
    for (int y = 0; y < 16; ++y)
        ink[y] = static_cast<std::uint8_t>(~ink[y]);
    EXPECT_EQ(approximate_drawing(ink, 16), (Approximation{U'▟', false}));
}

TEST(CellPictureTest, TheConsoleGetsOnlyCodePage437sBlocksAndShades) {
    // Rows of ink (one byte a pixel row, 16 rows), a pattern per case.
    const auto rows = [](std::uint8_t top, std::uint8_t bottom) {
        InkMask ink{};
        for (int y = 0; y < 16; ++y)
            ink[y] = y < 8 ? top : bottom;
        return ink;
    };
    InkMask ring{};  // a thin curve, braille on a unicode terminal
    ring[3] = 0x3C;
    ring[4] = 0x42;
    ring[12] = 0x42;
    ring[13] = 0x3C;
    struct Case {
        InkMask ink;
        Approximation console, unicode;
    };
    // Where no half block fits, the console gets a shade by the amount of ink: 32 of 128 pixels
    // give ░, 96 give ▓, and the ring's 12 still give ░ rather than a blank. In braille the ring's
    // rows 3, 4, 12 and 13 fall in dot rows one, two and four, so the third stays empty.
    const Case cases[] = {
        {rows(0xFF, 0x00), {U'▀'}, {U'▀'}}, {rows(0x00, 0xFF), {U'▄'}, {U'▄'}},
        {rows(0xFF, 0xFF), {U'█'}, {U'█'}}, {rows(0xF0, 0xF0), {U'▌'}, {U'▌'}},
        {rows(0x0F, 0x0F), {U'▐'}, {U'▐'}}, {rows(0x00, 0x00), {U' '}, {U'\u2800'}},
        {rows(0xF0, 0x00), {U'░'}, {U'▘'}}, {rows(0xFF, 0xF0), {U'▓'}, {U'▛'}},
        {ring, {U'░'}, {U'\u28DB'}},
    };
    for (const Case& c : cases) {
        // Only the first and last rows are named, so the ring and the empty mask both show as 0 0.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.ink[0]) << " " << int(c.ink[15]));
        EXPECT_EQ(approximate_drawing(c.ink, 16, Repertoire::console_font), c.console);
        EXPECT_EQ(approximate_drawing(c.ink, 16, Repertoire::single_byte), c.console);
        EXPECT_EQ(approximate_drawing(c.ink, 16), c.unicode);
    }
}

TEST(CellPictureTest, AsciiStandsInForBoxLinesAndBlocks) {
    const std::pair<char32_t, char> cases[] = {
        {U'─', '-'}, {U'═', '-'}, {U'│', '|'}, {U'║', '|'}, {U'┌', '+'}, {U'╝', '+'},
        {U'╬', '+'}, {U'█', '#'}, {U'▀', '#'}, {U'░', '#'}, {U'▓', '#'}, {U'☺', '?'},
    };
    for (const auto& [character, stand_in] : cases)
        EXPECT_EQ(ascii_stand_in(character), stand_in) << std::hex << int(character);
}

TEST(CellPictureTest, EgaToCursesColours) {
    // EGA: black blue green cyan red magenta brown grey, then the bright ones.
    constexpr int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    // The two numberings swap bits 0 and 2, red and blue, and keep the bright bit: 14 is binary
    // 1110 and becomes 1011, which is 11.
    for (int ega = 0; ega < 16; ++ega) {
        SCOPED_TRACE(ega);
        EXPECT_EQ(curses_colour(ega), expected[ega]);
    }
    struct Case {
        std::uint8_t foreground, background;
        int colours;
        CursesColours expected;
    };
    // With eight colours the bright bit no longer fits: foreground 11 maps to 14, is cut to 6, and
    // the third value carries the brightness instead. A bright background just loses it, 9
    // becoming 12 and then 4. With no colours both are -1, and only brightness and reversal are
    // left to tell cells apart.
    const Case cases[] = {
        {3, 0, 256, {6, 0, false}},
        {11, 1, 16, {14, 4, false}},
        {14, 9, 16, {11, 12, false}},
        {3, 0, 8, {6, 0, false}},
        {11, 1, 8, {6, 4, true}},
        {14, 9, 8, {3, 4, true}},
        {8, 0, 0, {-1, -1, true}},
        {7, 0, 0, {-1, -1, false}},
        // Without colours a cell on a coloured background (a box, the note) is reversed.
        {0, 7, 0, {-1, -1, false, true}},
        {15, 8, 0, {-1, -1, true, true}},
    };
    for (const Case& c : cases) {
        // The braces widen the bytes to int, which would otherwise be printed as characters.
        SCOPED_TRACE(testing::Message()
                     << int{c.foreground} << "/" << int{c.background} << " in " << c.colours);
        EXPECT_EQ(curses_colours(c.foreground, c.background, c.colours), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::terminal
