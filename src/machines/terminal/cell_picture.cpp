// Glyph cells to characters, drawing cells to block elements, shades or braille, EGA to curses
// colours.
#include "machines/terminal/cell_picture.h"

#include <bit>
#include <limits>

#include "console/cp437.h"

namespace stundenring::terminal {

namespace {

// A block element as the union of up to two rectangles: pixel columns [left, right) of 8 and
// eighths of the cell height [top, bottom). An unused second rectangle is empty.
struct Rectangle {
    std::uint8_t left, right, top, bottom;
};
struct Block {
    char32_t character;
    Rectangle first, second;
};

// The block elements a drawing may become. The one-pixel bars ▏ and ▕ are left out (and ▉ is
// never inverted into one): a thin line along a cell edge then reads as braille like the
// rest of it.
// clang-format off
constexpr std::array<Block, 27> blocks = {{
    // character  first: left right top bottom   second: left right top bottom
    {U'▁', {0, 8, 7, 8}, {}},
    {U'▂', {0, 8, 6, 8}, {}},
    {U'▃', {0, 8, 5, 8}, {}},
    {U'▄', {0, 8, 4, 8}, {}},
    {U'▅', {0, 8, 3, 8}, {}},
    {U'▆', {0, 8, 2, 8}, {}},
    {U'▇', {0, 8, 1, 8}, {}},
    {U'█', {0, 8, 0, 8}, {}},
    {U'▉', {0, 7, 0, 8}, {}},
    {U'▊', {0, 6, 0, 8}, {}},
    {U'▋', {0, 5, 0, 8}, {}},
    {U'▌', {0, 4, 0, 8}, {}},
    {U'▍', {0, 3, 0, 8}, {}},
    {U'▎', {0, 2, 0, 8}, {}},
    {U'▐', {4, 8, 0, 8}, {}},
    {U'▀', {0, 8, 0, 4}, {}},
    {U'▔', {0, 8, 0, 1}, {}},
    {U'▖', {0, 4, 4, 8}, {}},
    {U'▗', {4, 8, 4, 8}, {}},
    {U'▘', {0, 4, 0, 4}, {}},
    {U'▙', {0, 4, 0, 8}, {4, 8, 4, 8}},
    {U'▚', {0, 4, 0, 4}, {4, 8, 4, 8}},
    {U'▛', {0, 8, 0, 4}, {0, 4, 4, 8}},
    {U'▜', {0, 8, 0, 4}, {4, 8, 4, 8}},
    {U'▝', {4, 8, 0, 4}, {}},
    {U'▞', {4, 8, 0, 4}, {0, 4, 4, 8}},
    {U'▟', {4, 8, 0, 8}, {0, 4, 4, 8}},
}};
// clang-format on
static_assert(blocks.size() == 27);
constexpr std::size_t full_block = 7, left_seven_eighths = 8;
// The lines of a box's frame along the cell's edges, two pixels wide, as code page 437's box
// lines.
constexpr int frame_width = 2;
constexpr unsigned top_edge = 1, bottom_edge = 2, left_edge = 4, right_edge = 8;
struct FrameLine {
    unsigned edges;
    char32_t character;
};
constexpr std::array<FrameLine, 8> frame_lines = {{
    {top_edge, U'─'},
    {bottom_edge, U'─'},
    {left_edge, U'│'},
    {right_edge, U'│'},
    {top_edge | left_edge, U'┌'},
    {top_edge | right_edge, U'┐'},
    {bottom_edge | left_edge, U'└'},
    {bottom_edge | right_edge, U'┘'},
}};
// ▀ ▄ █ ▌ ▐: the blocks code page 437 has.
constexpr std::array<std::size_t, 5> console_blocks = {15, 3, 7, 11, 14};
static_assert(blocks[console_blocks[0]].character == U'▀' &&
              blocks[console_blocks[1]].character == U'▄' &&
              blocks[console_blocks[2]].character == U'█' &&
              blocks[console_blocks[3]].character == U'▌' &&
              blocks[console_blocks[4]].character == U'▐');
static_assert(blocks[full_block].character == U'█' && blocks[left_seven_eighths].character == U'▉');

using Masks = std::array<InkMask, blocks.size()>;

constexpr Masks block_masks(int height) {
    // An eighth boundary to a pixel row, rounded half up: 14-pixel cells get 2-pixel eighths
    // at top and bottom, like the two-pixel bevels drawn in them.
    const auto pixel_row = [height](int eighth) { return (eighth * height + 4) / 8; };
    const auto add = [&](InkMask& mask, const Rectangle& r) {
        for (int y = pixel_row(r.top); y < pixel_row(r.bottom); ++y) {
            for (int x = r.left; x < r.right; ++x)
                mask[y] = static_cast<std::uint8_t>(mask[y] | (0x80u >> x));
        }
    };
    Masks masks{};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        add(masks[i], blocks[i].first);
        add(masks[i], blocks[i].second);
    }
    return masks;
}

constexpr Masks masks_14 = block_masks(14);
constexpr Masks masks_16 = block_masks(16);
static_assert(masks_16[0][14] == 0xFF && masks_16[0][13] == 0 && masks_14[16][1] == 0xFF &&
                  masks_14[16][2] == 0,
              "eighths round to whole pixel rows");

char32_t braille(const InkMask& ink, int height) {
    // Dot bits by (column, row) of the 2x4 dot grid, as Unicode numbers them.
    constexpr std::uint8_t dot_bits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    unsigned dots = 0;
    for (int y = 0; y < height; ++y) {
        const int dot_row = y * 4 / height;
        if (ink[y] & 0xF0) dots |= dot_bits[0][dot_row];
        if (ink[y] & 0x0F) dots |= dot_bits[1][dot_row];
    }
    return U'\u2800' + dots;
}

// The blocks and shades of code page 437, which the Linux console's fonts hold.
Approximation console_drawing(const InkMask& ink, int height) {
    const Masks& masks = height == 16 ? masks_16 : masks_14;
    const int pixels = Framebuffer::cell_width * height;
    const int tolerance = pixels / 32;
    int inked = 0;
    for (int y = 0; y < height; ++y)
        inked += std::popcount(static_cast<unsigned>(ink[y]));
    if (inked <= tolerance) return {U' '};
    // The plain shape first, as in approximate_drawing: both look the same.
    for (const bool inverted : {false, true}) {
        for (const std::size_t i : console_blocks) {
            int error = 0;
            for (int y = 0; y < height; ++y)
                error += std::popcount(static_cast<unsigned>(ink[y] ^ masks[i][y]));
            if ((inverted ? pixels - error : error) <= tolerance)
                return {blocks[i].character, inverted};
        }
    }
    // A box's frame, drawn in lines along the cell's edges: the box line of that shape.
    for (const FrameLine& line : frame_lines) {
        int error = 0;
        for (int y = 0; y < height; ++y) {
            const bool top = y < frame_width && (line.edges & top_edge);
            const bool bottom = y >= height - frame_width && (line.edges & bottom_edge);
            const unsigned expected = (top || bottom ? 0xFFu : 0u) |
                                      (line.edges & left_edge ? 0xC0u : 0u) |
                                      (line.edges & right_edge ? 0x03u : 0u);
            error += std::popcount(static_cast<unsigned>(ink[y]) ^ expected);
        }
        if (error <= tolerance) return {line.character};
    }
    // A thin line or a curve: a shade as dense as the ink, so it stays visible.
    if (inked * 8 <= pixels * 3) return {U'░'};
    if (inked * 8 <= pixels * 5) return {U'▒'};
    return {U'▓'};
}

}  // namespace

Approximation approximate_drawing(const InkMask& ink, int height, Repertoire repertoire) {
    if (repertoire != Repertoire::unicode) return console_drawing(ink, height);
    const Masks& masks = height == 16 ? masks_16 : masks_14;
    const int pixels = Framebuffer::cell_width * height;
    // Four pixels of 112 or 128 may differ: fills, halves and two-pixel bevels pass, a thin
    // line along a cell edge does not and stays braille like the rest of it.
    const int tolerance = pixels / 32;
    int best_error = std::numeric_limits<int>::max();
    Approximation best{U' '};
    for (const bool inverted : {false, true}) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // Inverted, the full block would lose the ink, and ▉ would be the one-pixel bar.
            if (inverted && (i == full_block || i == left_seven_eighths)) continue;
            int error = 0;
            for (int y = 0; y < height; ++y)
                error += std::popcount(static_cast<unsigned>(ink[y] ^ masks[i][y]));
            if (inverted) error = pixels - error;
            // Strictly better only: of two equal shapes the plain one (▘ rather than an
            // inverted ▟) wins; both look the same, the plain one also in a copied text.
            if (error < best_error) {
                best_error = error;
                best = {blocks[i].character, inverted};
            }
        }
    }
    if (best_error <= tolerance) return best;
    return {braille(ink, height), false};
}

char ascii_stand_in(char32_t character) {
    switch (character) {
        case U'─':
        case U'━':
        case U'═':
            return '-';
        case U'│':
        case U'┃':
        case U'║':
            return '|';
        default:
            break;
    }
    if (character >= U'\u2500' && character <= U'\u257F') return '+';  // corners, tees, crosses
    if (character >= U'\u2580' && character <= U'\u259F') return '#';  // blocks and shades
    return '?';
}

namespace {

// A drawing, read from its pixels. Kept out of line: inlined, its frame would cost every glyph
// cell, nearly all of them, as much as the glyph's own picture (the terminal diff bench).
[[gnu::noinline]] TerminalCell drawing_picture(const Framebuffer& screen, int column, int row,
                                               Repertoire repertoire, DrawingStyle style) {
    const Cell cell = screen.read_cell(column - 1, row - 1);
    if (cell.is_blank()) return {U' ', cell.background, cell.background};
    if (style == DrawingStyle::blanks) return {U' ', cell.foreground, cell.foreground};
    // The reading gives its most common colour first, then the next one, the ink.
    const std::uint8_t main = cell.foreground, ink_colour = cell.background;
    const int height = screen.cell_height;
    const int x0 = (column - 1) * Framebuffer::cell_width, y0 = (row - 1) * height;
    InkMask ink{};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* line = screen.row_pixels(y0 + y) + x0;
        for (int x = 0; x < Framebuffer::cell_width; ++x) {
            if (line[x] != main) ink[y] = static_cast<std::uint8_t>(ink[y] | (0x80u >> x));
        }
    }
    const Approximation shape = approximate_drawing(ink, height, repertoire);
    if (shape.inverted) return {shape.character, main, ink_colour};
    return {shape.character, ink_colour, main};
}

}  // namespace

TerminalCell picture_cell(const Framebuffer& screen, int column, int row, Repertoire repertoire,
                          DrawingStyle style) {
    const Cell& cell = screen.cell(column - 1, row - 1);
    if (!cell.is_glyph) return drawing_picture(screen, column, row, repertoire, style);
    // Whatever its byte and foreground, a blank looks the same: one space, one colour pair.
    if (cell.is_blank()) return {U' ', cell.background, cell.background};
    return {cp437_to_unicode(cell.byte), cell.foreground, cell.background};
}

CursesColours curses_colours(std::uint8_t foreground, std::uint8_t background, int colours) {
    if (colours >= 16) return {curses_colour(foreground), curses_colour(background), false};
    if (colours >= 8) {
        return {curses_colour(foreground & 7), curses_colour(background & 7), foreground >= 8};
    }
    return {-1, -1, foreground >= 8, background != 0};
}

}  // namespace stundenring::terminal
