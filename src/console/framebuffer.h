// The screen as plain data: one palette index per pixel, and beside them what each text cell
// holds. Machines only read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "console/font.h"

namespace stundenring {

enum class VideoMode : int { text_80x25 = 3, ega_640x350 = 0x10, vga_640x480 = 0x12 };

struct Rgb {
    std::uint8_t r, g, b;
};

// The standard 16-colour EGA/VGA palette, by index.
inline constexpr std::array<Rgb, 16> ega_palette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},  // black blue green cyan
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},  // red magenta brown grey
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// A rectangle of framebuffer pixels; it holds nothing when its width or height is 0.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    // The smallest rectangle holding both.
    PixelRect united(const PixelRect& other) const;
    bool operator==(const PixelRect&) const = default;
};

// A text cell: the CP437 byte and the two colours it was printed in; or no glyph once a
// drawing (circles, lines, box frames) changed its pixels since, and then only they tell.
struct Cell {
    std::uint8_t byte = ' ';
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool is_glyph = true;
    bool operator==(const Cell&) const = default;
    // Whether the glyph shows its background alone: a blank (0, 32, 255) or one printed in its
    // background colour.
    bool is_blank() const { return is_glyph && (foreground == background || is_blank_glyph(byte)); }
};
// What every cell a drawing touched holds.
inline constexpr Cell drawn_cell{0, 0, 0, false};

// A text cell's place, column and row from 0.
struct CellPlace {
    int column = 0;
    int row = 0;
    bool operator==(const CellPlace&) const = default;
};

struct Framebuffer {
    static constexpr int width = 640;
    static constexpr int columns = 80;
    static constexpr int cell_width = 8;
    static constexpr int most_rows = 30;  // of cells in any mode: 640x480 in 8x16 cells

    VideoMode mode = VideoMode::text_80x25;
    int height = 400;
    int cell_height = 16;
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(width * 400, 0);
    // The cells row by row, published with the pixels: a glyph cell's pixels are exactly its
    // glyph in its two colours; the pixels are the truth of what a drawn cell shows.
    std::vector<Cell> cells = std::vector<Cell>(columns * 25);
    // Where the user's attention is: where the next typed character goes, the hint of a screen
    // that waits for a key, the chosen button of a box. A terminal puts its cursor there, which
    // braille displays and screen readers follow. A move is a change of its own generation.
    CellPlace attention;
    // While a line input waits: the cell where its line begins, so that a reader can tell the
    // prompt before it from the typed text after it.
    std::optional<CellPlace> line_start;
    // Grows with every change, so a machine presents only when it moved. Moved without
    // publish() (as a test may), it tells of a change anywhere.
    std::uint64_t generation = 0;

    int rows() const { return height / cell_height; }
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t* row_pixels(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint8_t* row_pixels(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width;
    }

    // Column and row from 0.
    const Cell& cell(int column, int row) const {
        return cells[static_cast<std::size_t>(row) * columns + column];
    }
    Cell& cell(int column, int row) {
        return cells[static_cast<std::size_t>(row) * columns + column];
    }
    // The cell as a reader takes it, column and row from 0: a glyph as printed; a drawing of
    // one colour as a blank in it; any other drawing with its most common colour as the
    // foreground and the next as the background.
    Cell read_cell(int column, int row) const {
        const Cell& kept = cell(column, row);
        return kept.is_glyph ? kept : read_drawing(column, row);
    }
    // Resets to the blank screen of a mode: 640x480 in 8x16 cells, 640x350 in 8x14 cells,
    // text mode as 640x400 in 8x16 cells so it reads like the other two; every cell a blank in
    // black.
    void enter(VideoMode new_mode);

    // Makes a change of the pixels inside `changed` the next generation.
    void publish(const PixelRect& changed);
    // Where the pixels changed after `since` (a generation a machine showed): bands of whole
    // pixel rows, top to bottom and apart from each other, each only as wide as the changes in
    // it. The whole screen when that is too long ago to tell; nothing when nothing changed.
    std::vector<PixelRect> damage_since(std::uint64_t since) const;

private:
    Cell read_drawing(int column, int row) const;

    struct Change {
        std::uint64_t generation = 0;
        PixelRect area;
    };
    // The last changes, each at index generation % size: more than a machine takes between
    // two frames (a pass publishes two or three).
    std::array<Change, 32> changes_{};
};

}  // namespace stundenring
