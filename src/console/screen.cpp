// Screen and text output: modes, colours, opaque text cells and their record, wrap, scroll,
// circles and lines.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "console/font.h"

namespace stundenring {

namespace {

constexpr int last_column_x = Framebuffer::width - Framebuffer::cell_width;

// A cell's row of eight pixels as one word, bytes in screen order, so that a row is made,
// compared and written at once.
static_assert(Framebuffer::cell_width == sizeof(std::uint64_t));
// For each row of glyph bits, 0xFF in the bytes of the pixels the glyph covers.
constexpr std::array<std::uint64_t, 256> glyph_masks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < masks.size(); ++bits) {
        for (unsigned x = 0; x < 8; ++x) {
            // Pixel x is the word's byte x in memory.
            const unsigned shift = 8 * (std::endian::native == std::endian::little ? x : 7 - x);
            if (bits & (0x80u >> x)) masks[bits] |= std::uint64_t{0xFF} << shift;
        }
    }
    return masks;
}();
constexpr std::uint64_t every_byte = 0x0101010101010101ULL;

}  // namespace

void Console::set_screen_mode(int mode) {
    VideoMode video_mode;
    switch (mode) {
        case 0x12:
            video_mode = VideoMode::vga_640x480;
            break;
        case 0x10:
            video_mode = VideoMode::ega_640x350;
            break;
        case 3:
            video_mode = VideoMode::text_80x25;
            break;
        default:
            return;  // no other mode exists on this display
    }
    screen_.enter(video_mode);
    changed_ = {};  // the new mode is a change of its own
    position_ = PrintPosition{};
    const bool shown = machine_.show_mode(screen_);
    if (video_mode == VideoMode::text_80x25) return;
    foreground_ = 15;
    background_ = 0;
    if (!shown) throw RuntimeError{error_no_graphics_mode};
}

void Console::publish_changes() {
    if (changed_.empty()) return;
    screen_.publish(changed_);
    changed_ = {};
}

void Console::clear_screen() {
    auto& pixels = screen_.pixels;
    auto& cells = screen_.cells;
    // Blank when the first pixel is black and every other equals the one before it: the
    // library's memcmp and memset take the whole screen at once, quicker than loops over its
    // pixels (much quicker under the sanitizers). A black screen may still hold drawn cells,
    // as after the intro's wipe.
    const bool blank =
        pixels.front() == 0 &&
        std::memcmp(pixels.data(), pixels.data() + 1, pixels.size() - 1) == 0 &&
        std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c == Cell{}; });
    if (!blank) {
        std::memset(pixels.data(), 0, pixels.size());
        std::fill(cells.begin(), cells.end(), Cell{});
        mark_changed({0, 0, Framebuffer::width, screen_.height});
    }
    publish_changes();
    position_ = PrintPosition{};
}

void Console::set_attention(int column, int row) {
    attend({std::clamp(column, 1, Framebuffer::columns) - 1, std::clamp(row, 1, last_row()) - 1});
}

void Console::attend(CellPlace place) {
    if (screen_.attention == place) return;
    screen_.attention = place;
    publish_changes();
    screen_.publish({});  // no pixel changed, but a terminal's cursor moves
}

void Console::set_color(int index) {
    foreground_ = static_cast<std::uint8_t>(index & 15);
    background_ = 0;
}

void Console::print_at(int column, int row, std::initializer_list<std::string_view> texts,
                       LineEnd line_end) {
    // Out of the grid means the last column or row, also below 1.
    position_.x = column >= 1 && column <= Framebuffer::columns
                      ? (column - 1) * Framebuffer::cell_width
                      : last_column_x;
    position_.row = row >= 1 && row <= last_row() ? row : last_row();
    for (const std::string_view text : texts)
        print_bytes(text);
    if (line_end == LineEnd::yes) print_bytes("\r\n");
    publish_changes();
}

void Console::set_print_position(PrintPosition position) {
    position_.x = std::clamp(position.x / Framebuffer::cell_width * Framebuffer::cell_width, 0,
                             last_column_x);
    position_.row = std::clamp(position.row, 1, last_row());
}

void Console::print_exchanged(std::uint8_t byte) {
    std::swap(foreground_, background_);
    const char text = static_cast<char>(byte);
    print_bytes(std::string_view(&text, 1));
    std::swap(foreground_, background_);
    publish_changes();
}

void Console::print_bytes(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        switch (byte) {
            case 13:
                position_.x = 0;
                break;
            case 10:
                advance_row();
                break;
            case 8:
                if (position_.x > 0) position_.x -= Framebuffer::cell_width;
                break;
            case 7:
                machine_.beep();
                break;
            default:
                paint_cell(byte, foreground_, background_);
                position_.x += Framebuffer::cell_width;
                if (position_.x >= Framebuffer::width) {
                    position_.x = 0;
                    advance_row();
                }
        }
    }
}

void Console::mark_changed(const PixelRect& area) {
    changed_ = changed_.united(area);
}

void Console::mark_drawn(const PixelRect& area) {
    if (area.empty()) return;
    mark_changed(area);
    const int h = screen_.cell_height;
    const int end_row = std::min(screen_.rows(), (area.bottom() + h - 1) / h);
    const int end_column =
        std::min(Framebuffer::columns,
                 (area.right() + Framebuffer::cell_width - 1) / Framebuffer::cell_width);
    for (int row = std::max(0, area.y / h); row < end_row; ++row) {
        for (int column = std::max(0, area.x / Framebuffer::cell_width); column < end_column;
             ++column)
            screen_.cell(column, row) = drawn_cell;
    }
}

void Console::paint_cell(std::uint8_t byte, std::uint8_t foreground, std::uint8_t background) {
    Cell& kept = screen_.cell(position_.x / Framebuffer::cell_width, position_.row - 1);
    const Cell now{byte, foreground, background, true};
    // The pixels of a glyph cell are its glyph: printed again the same way, it is left alone.
    if (kept == now) return;
    const Font font(screen_.cell_height);
    const int top = (position_.row - 1) * screen_.cell_height;
    const std::uint64_t glyph_colour = every_byte * foreground;
    const std::uint64_t rest_colour = every_byte * background;
    for (int y = 0; y < screen_.cell_height; ++y) {
        const std::uint64_t mask = glyph_masks[font.row(byte, y)];
        const std::uint64_t row = (glyph_colour & mask) | (rest_colour & ~mask);
        std::memcpy(screen_.row_pixels(top + y) + position_.x, &row, sizeof row);
    }
    // Also where no pixel changed (a blank in another colour, a drawing that looked the same)
    // the cell did, and a machine reading cells must hear of it.
    mark_changed({position_.x, top, Framebuffer::cell_width, screen_.cell_height});
    kept = now;
}

void Console::advance_row() {
    if (position_.row < last_row()) {
        ++position_.row;
    } else {
        scroll_up();
    }
}

void Console::scroll_up() {
    const std::size_t row_bytes =
        static_cast<std::size_t>(Framebuffer::width) * screen_.cell_height;
    auto& pixels = screen_.pixels;
    std::memmove(pixels.data(), pixels.data() + row_bytes, pixels.size() - row_bytes);
    std::fill(pixels.end() - static_cast<std::ptrdiff_t>(row_bytes), pixels.end(), background_);
    // The cells go up with their pixels.
    auto& cells = screen_.cells;
    std::move(cells.begin() + Framebuffer::columns, cells.end(), cells.begin());
    std::fill(cells.end() - Framebuffer::columns, cells.end(),
              Cell{' ', background_, background_, true});
    ++scroll_count_;
    mark_changed({0, 0, Framebuffer::width, screen_.height});
}

void Console::plot(int x, int y) {
    if (x < 0 || y < 0 || x >= Framebuffer::width || y >= screen_.height) return;
    std::uint8_t& pixel = screen_.row_pixels(y)[x];
    if (pixel != foreground_) {
        pixel = foreground_;
        mark_drawn({x, y, 1, 1});
    }
}

void Console::draw_circle(int cx, int cy, int radius) {
    if (radius < 0) return;
    // Midpoint circle: one octant computed, eight mirrored.
    long long x = radius, y = 0, error = 1 - x;
    while (x >= y) {
        const long long points[8][2] = {{x, y},   {y, x},   {-y, x}, {-x, y},
                                        {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : points)
            plot(static_cast<int>(cx + p[0]), static_cast<int>(cy + p[1]));
        ++y;
        if (error < 0) {
            error += 2 * y + 1;
        } else {
            --x;
            error += 2 * (y - x) + 1;
        }
    }
    publish_changes();
}

void Console::draw_line(int x1, int y1, int x2, int y2) {
    // Bresenham over the whole line, clipped pixel by pixel; 16-bit ends keep it short.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int step_x = x1 < x2 ? 1 : -1, step_y = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    int x = x1, y = y1;
    while (true) {
        plot(x, y);
        if (x == x2 && y == y2) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y += step_y;
        }
    }
    publish_changes();
}

}  // namespace stundenring
