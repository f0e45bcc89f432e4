// The generated fonts, and the cells printed with them as the screen reader reads them.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/font.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring {
namespace {

// Checks the glyph bitmaps of both font heights and how the virtual machine's screen reader turns
// drawn cells back into bytes and colours. This helper calls a glyph blank when none of its rows
// has a pixel set, and the first test compares that with is_blank_glyph for every code. The other
// tests draw through the console and read the cells from the machine, once with printed bytes and
// once with lines that form no character.
bool is_blank(const Font& font, std::uint8_t code) {
    for (int y = 0; y < font.height(); ++y) {
        if (font.row(code, y) != 0) return false;
    }
    return true;
}

TEST(FontTest, GlyphZeroIsBlankAndTheMissingCodesHaveVisibleStandIns) {
    for (const int height : {14, 16}) {
        SCOPED_TRACE(height);
        const Font font(height);
        EXPECT_TRUE(is_blank(font, 0));
        EXPECT_TRUE(is_blank(font, ' '));
        EXPECT_FALSE(is_blank(font, 7));
        EXPECT_FALSE(is_blank(font, 14));
        // All but blank, non-breaking blank and 0 show something, as the readers assume.
        for (int code = 0; code < 256; ++code) {
            SCOPED_TRACE(code);
            // If a font and is_blank_glyph disagreed on a code, an empty cell could be taken for a
            // character or the other way round.
            EXPECT_EQ(is_blank(font, code), is_blank_glyph(static_cast<std::uint8_t>(code)));
        }
    }
}

TEST(FontTest, EveryPrintedByteReadsBackInBothGraphicsModes) {
    for (const int mode : {0x10, 0x12}) {
        SCOPED_TRACE(mode);
        VirtualMachine machine;
        Console console(machine);
        console.set_screen_mode(mode);
        console.set_color(3);
        for (int code = 33; code < 256; ++code) {
            const char byte = static_cast<char>(code);
            // Codes run on at 80 to a row, so no two share a cell: 33 lands in column 34 of row 1,
            // and 255 in column 16 of row 4.
            console.print_at(1 + code % 80, 1 + code / 80, {std::string_view(&byte, 1)});
        }
        // Reading starts only after the last byte is printed, so a glyph that spilled into a
        // neighbouring cell would be noticed too.
        for (int code = 33; code < 256; ++code) {
            SCOPED_TRACE(code);
            const Cell cell = machine.cell(1 + code % 80, 1 + code / 80);
            EXPECT_EQ(cell.byte, code);
            EXPECT_EQ(cell.foreground, 3);
            EXPECT_EQ(cell.background, 0);
        }
    }
}

// Two diagonals and a bar cross in the first cell, 8 by 16 pixels. They cover at most 16 + 16 + 8
// = 40 of its 128 pixels, so black stays the most frequent colour.
TEST(FontTest, ACellOfDrawingsIsNoGlyph) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x12);
    console.set_color(6);
    console.draw_line(0, 0, 7, 15);
    console.draw_line(0, 15, 7, 0);
    console.set_color(4);
    console.draw_line(0, 7, 7, 7);
    const Cell cell = machine.cell(1, 1);
    EXPECT_FALSE(cell.is_glyph);
    EXPECT_EQ(cell.foreground, 0);  // most of the cell is still black
}

}  // namespace
}  // namespace stundenring
