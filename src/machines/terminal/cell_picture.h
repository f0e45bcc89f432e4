// How one framebuffer cell looks in a terminal: a character in two EGA colours.
#pragma once

#include <array>
#include <cstdint>

#include "console/cell_reader.h"
#include "console/framebuffer.h"

namespace stundenring::terminal {

struct TerminalCell {
    char32_t character = U' ';
    std::uint8_t foreground = 7;
    std::uint8_t background = 0;
    bool terminal_colours = false;  // the terminal's own colours instead of the two above
    bool operator==(const TerminalCell&) const = default;
};

// The cell at (column, row), both from 1: a glyph becomes its Unicode character in its
// colours; a drawing becomes the block or braille character closest to its pixels.
TerminalCell picture_cell(const Framebuffer& screen, const CellReader& reader, int column, int row);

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
Approximation approximate_drawing(const InkMask& ink, int height);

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
