// Keeping the terminal picture of the framebuffer and the small-terminal note.
#include "machines/terminal/screen_image.h"

#include <algorithm>

namespace stundenring::terminal {

namespace {

constexpr TerminalCell unknown_cell{U'\U0010FFFF', 0xFF, 0xFF};  // never a real picture

}  // namespace

const std::vector<ImageCell>& ScreenImage::update(const Framebuffer& screen) {
    changed_.clear();
    if (is_current(screen)) return changed_;
    // The kept cells still match this older generation. It is saved before the new one overwrites
    // it, since damage_since below must be asked from there or it would miss the changes in
    // between.
    const std::uint64_t shown_generation = generation_;
    generation_ = screen.generation;
    const auto picture = [&](int column, int row) {
        TerminalCell& shown = cells_[static_cast<std::size_t>(row) * Framebuffer::columns + column];
        const TerminalCell now = picture_cell(screen, column + 1, row + 1, repertoire_, style_);
        if (now == shown) return;
        shown = now;
        changed_.push_back({column, row});
    };
    // A different row count or cell height makes the kept cells useless, as bands are divided by
    // the height to find their rows.
    if (!known_ || cell_height_ != screen.cell_height || rows_ != screen.rows()) {
        known_ = true;
        rows_ = screen.rows();
        cell_height_ = screen.cell_height;
        // No picture equals this filler, so every cell compares as different and is reported.
        cells_.assign(static_cast<std::size_t>(rows_) * Framebuffer::columns, unknown_cell);
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < Framebuffer::columns; ++column)
                picture(column, row);
        }
        return changed_;
    }
    // Only the cells the framebuffer says changed since the picture last read; a cell two
    // bands share is pictured twice, but its second picture changes nothing.
    for (const PixelRect& band : screen.damage_since(shown_generation)) {
        // The bottom counts as the first line below the band: with cells 16 high, a band from 10
        // to 33 covers rows 0 to 2, one to 32 only rows 0 and 1. The limit keeps the index inside
        // cells_.
        const int end_row = std::min(rows_, (band.bottom() - 1) / cell_height_ + 1);
        const int end_column = (band.right() - 1) / Framebuffer::cell_width + 1;
        for (int row = band.y / cell_height_; row < end_row; ++row) {
            for (int column = band.x / Framebuffer::cell_width; column < end_column; ++column)
                picture(column, row);
        }
    }
    return changed_;
}

// Only the flag falls; at() and rows() still give the old picture until the next update.
void ScreenImage::forget() {
    known_ = false;
}

bool is_too_small(TerminalSize size) {
    return size.rows < needed_size.rows || size.columns < needed_size.columns;
}

CellOffset image_origin(TerminalSize size, int image_rows) {
    // 30 rows with a picture of 25 start it at row 2, the odd spare row going below; 23 rows would
    // give -1, held at 0.
    return {std::max(0, (size.columns - Framebuffer::columns) / 2),
            std::max(0, (size.rows - image_rows) / 2)};
}

CellOffset cursor_cell(TerminalSize size, int image_rows, CellPlace attention) {
    const CellOffset origin = image_origin(size, image_rows);
    // The inner max keeps the upper bound from falling below 0 on an empty terminal, which
    // std::clamp does not allow.
    return {std::clamp(origin.column + attention.column, 0, std::max(size.columns - 1, 0)),
            std::clamp(origin.row + attention.row, 0, std::max(size.rows - 1, 0))};
}

TerminalCell terminal_cell(const ScreenImage& image, TerminalSize size, int column, int row) {
    // Tested before the picture, so the note covers the picture's last visible row.
    if (is_too_small(size) && row == size.rows - 1) {
        const std::size_t at = static_cast<std::size_t>(column);
        const char32_t c = at < small_terminal_note.size() ? small_terminal_note[at] : U' ';
        return {c, note_foreground, note_background};
    }
    const CellOffset origin = image_origin(size, image.rows());
    const int image_column = column - origin.column, image_row = row - origin.row;
    // at() checks no bounds, so this test must come first.
    if (image_column >= 0 && image_column < Framebuffer::columns && image_row >= 0 &&
        image_row < image.rows()) {
        return image.at(image_column, image_row);
    }
    return surround_cell;
}

}  // namespace stundenring::terminal
