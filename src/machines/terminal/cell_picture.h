// How one framebuffer cell looks in a terminal: a character in two EGA colours.
#pragma once

#include <array>
#include <cstdint>

#include "console/framebuffer.h"

namespace stundenring::terminal {

struct TerminalCell {
    char32_t character = U' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool terminal_colours = false;  // the terminal's own colours instead of the two above
    bool operator==(const TerminalCell&) const = default;
};

// What a terminal can show beyond ASCII: the one table the pictures of cells are made for.
enum class Repertoire {
    unicode,       // a UTF-8 terminal with fonts of its own: every block element and braille
    console_font,  // the Linux console: its fonts hold code page 437 and no more, so its
                   // blocks ▀ ▄ █ ▌ ▐, shades ░ ▒ ▓ and box lines
    single_byte,   // a Latin-1 or Latin-9 terminal: the letters of its set; what it lacks,
                   // box lines and blocks among them, gets an ASCII stand-in
};

// How drawings (the intro's circles, a box's frame and icon) show: as pictures of their
// pixels, or as blanks in their main colour, for screen readers that would speak every block
// and braille character of a picture.
enum class DrawingStyle { pictures, blanks };

// The cell at (column, row), both from 1, as the framebuffer reads it: a glyph becomes its
// Unicode character in its colours, a blank a space in its background; only a drawing is read
// from its pixels, and becomes the block, shade or braille character of the repertoire closest
// to them (with single_byte, as on the console: ascii_stand_in then takes over), or a blank.
TerminalCell picture_cell(const Framebuffer& screen, int column, int row,
                          Repertoire repertoire = Repertoire::unicode,
                          DrawingStyle style = DrawingStyle::pictures);

// The pixels of a drawing that differ from the cell's main colour: one byte a pixel row, bit 7
// the leftmost pixel, `height` (14 or 16) rows.
using InkMask = std::array<std::uint8_t, 16>;

struct Approximation {
    char32_t character;
    // The character's shape is the main colour and the rest is ink: a block like ▊ for a cell
    // whose right quarter is the ink.
    bool inverted = false;
    bool operator==(const Approximation&) const = default;
};

// A block element when one matches the ink almost exactly (fills, halves, quadrants, the
// two-pixel bevels of a box), else braille with a dot for every 4x4 area that holds any ink, so
// thin lines and circles stay thin and visible at twice the vertical resolution of blocks.
// Without braille and the finer blocks (console_font, single_byte): ▀ ▄ █ ▌ ▐ when one matches,
// else the shade ░ ▒ ▓ nearest to the share of ink.
Approximation approximate_drawing(const InkMask& ink, int height,
                                  Repertoire repertoire = Repertoire::unicode);

// The ASCII character that stands in for one a terminal's character set lacks: box lines as
// - | +, blocks and shades as #, anything else as ?.
char ascii_stand_in(char32_t character);

// EGA colour index to the curses colour of the same look (red and blue trade places).
constexpr int curses_colour(int ega) {
    return ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2) | (ega & 8);
}

struct CursesColours {
    int foreground;  // -1: the terminal's own (no colours at all)
    int background;
    bool bold;  // the bright half of the palette where the terminal has only eight colours
    bool reverse = false;  // without colours: a cell on a coloured background, as a box's fill
    bool operator==(const CursesColours&) const = default;
};

// The curses colours for an EGA pair on a terminal with `colours` colours.
CursesColours curses_colours(std::uint8_t foreground, std::uint8_t background, int colours);

}  // namespace stundenring::terminal
