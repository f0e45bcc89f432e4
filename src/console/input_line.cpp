// The line input: the edited field drawn at the print position, with its cursor block.
#include <algorithm>

#include "console/console.h"
#include "console/line_editor.h"

namespace stundenring {

void Console::draw_field(PrintPosition& start, const std::string& line, std::size_t cursor,
                         bool with_cursor, std::size_t& drawn_cells) {
    const std::uint64_t scrolls_before = scroll_count_;
    // Readers learn it with this draw's changes: none once the line is finished.
    if (!with_cursor) screen_.line_start.reset();
    position_ = start;
    const auto print_cell = [&](char byte, bool exchanged) {
        if (exchanged) {
            print_exchanged(static_cast<std::uint8_t>(byte));
        } else {
            print_bytes(std::string_view(&byte, 1));
        }
    };
    for (std::size_t i = 0; i < line.size(); ++i)
        print_cell(line[i], with_cursor && i == cursor);
    if (cursor == line.size()) print_cell(' ', with_cursor);
    print_cell(' ', false);
    // Blanks over what a longer line left behind.
    const std::size_t cells = line.size() + (cursor == line.size() ? 2 : 1);
    for (std::size_t i = cells; i < drawn_cells; ++i)
        print_cell(' ', false);
    drawn_cells = cells;

    // The screen scrolled under the field: its start went up with it.
    const auto scrolled = static_cast<int>(scroll_count_ - scrolls_before);
    start.row = std::max(1, start.row - scrolled);
    if (with_cursor) screen_.line_start = CellPlace{start.x / Framebuffer::cell_width, start.row - 1};
    publish_changes();
    const int cell = start.x / Framebuffer::cell_width + static_cast<int>(cursor);
    position_.x = cell % Framebuffer::columns * Framebuffer::cell_width;
    position_.row = std::min(start.row + cell / Framebuffer::columns, last_row());
    attend({position_.x / Framebuffer::cell_width, position_.row - 1});
}

void Console::input_line(std::string& variable) {
    PrintPosition start = position_;
    LineEdit edit;
    std::size_t drawn_cells = 0;
    draw_field(start, edit.line, edit.cursor, true, drawn_cells);
    while (true) {
        const Key key = read_key();
        const LineAction action =
            apply_line_key(edit, insert_toggle_, key.character, key.scan_code);
        if (action == LineAction::finished) break;
        if (action == LineAction::beep) machine_.beep();
        // Only an edit changes the field: a long paste into a full line costs a beep a key,
        // not a redraw.
        if (action == LineAction::edited)
            draw_field(start, edit.line, edit.cursor, true, drawn_cells);
    }
    draw_field(start, edit.line, edit.cursor, false, drawn_cells);
    print_bytes("\r\n");
    publish_changes();
    variable = edit.line;
}

}  // namespace stundenring
