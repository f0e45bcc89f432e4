// Keeping the terminal picture of the framebuffer, the small-terminal note and the frame pacing.
#include "machines/terminal/screen_image.h"

#include <algorithm>
#include <cstring>

namespace stundenring::terminal {

bool ScreenImage::update(const Framebuffer& screen, const CellReader& reader) {
    if (is_current(screen)) return false;
    generation_ = screen.generation;
    const auto read = [&](int column, int row) {
        cells_[static_cast<std::size_t>(row) * Framebuffer::columns + column] =
            picture_cell(screen, reader, column + 1, row + 1);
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
        return true;
    }
    const std::size_t band_bytes = static_cast<std::size_t>(Framebuffer::width) * cell_height_;
    bool changed = false;
    for (int row = 0; row < rows_; ++row) {
        std::uint8_t* kept = pixels_.data() + static_cast<std::size_t>(row) * band_bytes;
        const std::uint8_t* now = screen.pixels.data() + static_cast<std::size_t>(row) * band_bytes;
        // Most rows of a steady screen are untouched: one comparison clears them.
        if (std::memcmp(kept, now, band_bytes) == 0) continue;
        for (int column = 0; column < Framebuffer::columns; ++column) {
            const std::size_t x = static_cast<std::size_t>(column) * Framebuffer::cell_width;
            for (int y = 0; y < cell_height_; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * Framebuffer::width + x;
                if (std::memcmp(kept + at, now + at, Framebuffer::cell_width) != 0) {
                    read(column, row);
                    changed = true;
                    break;
                }
            }
        }
        std::memcpy(kept, now, band_bytes);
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

bool present_due(bool changed, std::int64_t now_ns, std::int64_t last_present_ns,
                 std::int64_t deadline_ns) {
    return changed && (now_ns - last_present_ns >= frame_ns || deadline_ns - now_ns > frame_ns);
}

}  // namespace stundenring::terminal
