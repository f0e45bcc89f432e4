// Keeping the terminal picture of the framebuffer and the small-terminal note.
#include "machines/terminal/screen_image.h"

#include <algorithm>
#include <cstring>

namespace stundenring::terminal {

ImageRows ScreenImage::update(const Framebuffer& screen, const CellReader& reader) {
    ImageRows changed;
    if (is_current(screen)) return changed;
    const std::uint64_t shown_generation = generation_;
    generation_ = screen.generation;
    const auto read = [&](int column, int row) {
        cells_[static_cast<std::size_t>(row) * Framebuffer::columns + column] =
            picture_cell(screen, reader, column + 1, row + 1, repertoire_);
    };
    if (!known_ || cell_height_ != screen.cell_height || pixels_.size() != screen.pixels.size()) {
        known_ = true;
        rows_ = screen.rows();
        cell_height_ = screen.cell_height;
        cells_.resize(static_cast<std::size_t>(rows_) * Framebuffer::columns);
        pixels_ = screen.pixels;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < Framebuffer::columns; ++column)
                read(column, row);
        }
        changed.set();
        return changed;
    }
    const std::size_t band_bytes = static_cast<std::size_t>(Framebuffer::width) * cell_height_;
    const auto compare_row = [&](int row) {
        std::uint8_t* kept = pixels_.data() + static_cast<std::size_t>(row) * band_bytes;
        const std::uint8_t* now = screen.pixels.data() + static_cast<std::size_t>(row) * band_bytes;
        // A row the framebuffer's record names may still hold the same pictures: one
        // comparison clears it.
        if (std::memcmp(kept, now, band_bytes) == 0) return;
        for (int column = 0; column < Framebuffer::columns; ++column) {
            const std::size_t x = static_cast<std::size_t>(column) * Framebuffer::cell_width;
            for (int y = 0; y < cell_height_; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * Framebuffer::width + x;
                if (std::memcmp(kept + at, now + at, Framebuffer::cell_width) != 0) {
                    read(column, row);
                    changed.set(static_cast<std::size_t>(row));
                    break;
                }
            }
        }
        std::memcpy(kept, now, band_bytes);
    };
    // Only the text rows the framebuffer says changed since the picture last read are compared.
    for (const PixelRect& band : screen.damage_since(shown_generation)) {
        const int last_row = std::min(rows_ - 1, (band.bottom() - 1) / cell_height_);
        for (int row = std::max(0, band.y / cell_height_); row <= last_row; ++row)
            compare_row(row);
    }
    return changed;
}

void ScreenImage::forget() {
    known_ = false;
}

bool is_too_small(TerminalSize size) {
    return size.rows < needed_size.rows || size.columns < needed_size.columns;
}

CellOffset image_origin(TerminalSize size, int image_rows) {
    return {std::max(0, (size.columns - Framebuffer::columns) / 2),
            std::max(0, (size.rows - image_rows) / 2)};
}

TerminalCell terminal_cell(const ScreenImage& image, TerminalSize size, int column, int row) {
    if (is_too_small(size) && row == size.rows - 1) {
        const std::size_t at = static_cast<std::size_t>(column);
        const char32_t c = at < small_terminal_note.size() ? small_terminal_note[at] : U' ';
        return {c, note_foreground, note_background};
    }
    const CellOffset origin = image_origin(size, image.rows());
    const int image_column = column - origin.column, image_row = row - origin.row;
    if (image_column >= 0 && image_column < Framebuffer::columns && image_row >= 0 &&
        image_row < image.rows()) {
        return image.at(image_column, image_row);
    }
    return surround_cell;
}

}  // namespace stundenring::terminal
