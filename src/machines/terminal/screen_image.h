// The terminal's picture of the framebuffer, kept between presents so only changes are sent.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/framebuffer.h"
#include "machines/terminal/cell_picture.h"

namespace stundenring::terminal {

// A cell of the framebuffer's grid, column and row from 0.
struct ImageCell {
    int column = 0;
    int row = 0;
    bool operator==(const ImageCell&) const = default;
};

// Every cell of the framebuffer as the terminal shows it. Only the cells the framebuffer's
// record of changes names are pictured again, each compared once with its picture as shown;
// an unchanged generation costs nothing.
class ScreenImage {
public:
    // Its cells in the characters the terminal can show.
    explicit ScreenImage(Repertoire repertoire = Repertoire::unicode,
                         DrawingStyle style = DrawingStyle::pictures)
        : repertoire_(repertoire), style_(style) {}

    // The cells whose picture changed, each once, in no particular order: all of them when the
    // image was read from scratch. Valid until the next update.
    const std::vector<ImageCell>& update(const Framebuffer& screen);
    // The next update reads every cell again (a new mode).
    void forget();
    // True when the last update saw this very picture.
    bool is_current(const Framebuffer& screen) const {
        return known_ && generation_ == screen.generation && cell_height_ == screen.cell_height &&
               rows_ == screen.rows();
    }

    int rows() const { return rows_; }
    int cell_height() const { return cell_height_; }
    // Column and row from 0.
    const TerminalCell& at(int column, int row) const {
        return cells_[static_cast<std::size_t>(row) * Framebuffer::columns + column];
    }

private:
    Repertoire repertoire_;
    DrawingStyle style_;
    std::uint64_t generation_ = 0;
    bool known_ = false;
    int rows_ = 0;
    int cell_height_ = 0;
    std::vector<TerminalCell> cells_;
    std::vector<ImageCell> changed_;
};

struct TerminalSize {
    int rows = 0;
    int columns = 0;
    bool operator==(const TerminalSize&) const = default;
};

// The screens after the intro print on rows 1 to 23 only (the alert box included), so 80x23
// shows everything; a smaller terminal gets the note in its last row. The intro's taller
// picture may lose its lowest rows.
inline constexpr TerminalSize needed_size{23, 80};
inline constexpr std::u32string_view small_terminal_note =
    U"Terminal auf 80x24 vergrößern / resize terminal to 80x24";
inline constexpr std::uint8_t note_foreground = 0, note_background = 7;
// Around the framebuffer's picture the terminal keeps its own background.
inline constexpr TerminalCell surround_cell{U' ', 0, 0, true};

bool is_too_small(TerminalSize size);

// The terminal cell, from 0, of the framebuffer's top left cell: the picture of `image_rows`
// rows centred where the terminal is larger, at the top left where it is not.
struct CellOffset {
    int column = 0;
    int row = 0;
    bool operator==(const CellOffset&) const = default;
};
CellOffset image_origin(TerminalSize size, int image_rows);

// The terminal cell, from 0, where the cursor stands for the framebuffer's attention: the same
// cell of the picture, kept inside a terminal too small to hold it.
CellOffset cursor_cell(TerminalSize size, int image_rows, CellPlace attention);

// What the terminal cell (column, row), from 0, shows: the framebuffer where it reaches, the
// note in the last row of a too small terminal, the surround elsewhere.
TerminalCell terminal_cell(const ScreenImage& image, TerminalSize size, int column, int row);

}  // namespace stundenring::terminal
