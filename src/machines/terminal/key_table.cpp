// The terminal's key and click translations.
#include "machines/terminal/key_table.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/framebuffer.h"

namespace stundenring::terminal {

namespace {

constexpr std::uint8_t backspace = 8, tab = 9, line_feed = 10, carriage_return = 13, escape = 27,
                       ctrl_c = 3, ctrl_z = 26, del = 127;

}  // namespace

KeyInput translate_character(char32_t character) {
    switch (character) {
        case ctrl_c:
            return {KeyInput::break_request};
        case ctrl_z:
            return {KeyInput::suspend_request, ctrl_z};
        case del:  // what most terminals send for Backspace
        case backspace:
            return {KeyInput::key, backspace};
        case 0:
            return {};  // Ctrl+Space: no character a PC would give without a scan code
        default:
            break;
    }
    // Ctrl+letters, Tab, Return, Esc and Ctrl+Return (line feed) are the PC's control
    // characters as they are; the terminal's raw mode keeps Return at 13.
    if (character < 0x20) {
        static_assert(tab < 0x20 && line_feed < 0x20 && carriage_return < 0x20 && escape < 0x20);
        return {KeyInput::key, static_cast<std::uint8_t>(character)};
    }
    if (const auto byte = unicode_to_cp437(character)) return {KeyInput::key, *byte};
    return {};
}

std::optional<MouseInput> translate_click(int column, int row, bool pressed, int rows,
                                          int cell_height) {
    constexpr int columns = Framebuffer::columns, cell_width = Framebuffer::cell_width;
    const bool inside = column >= 0 && column < columns && row >= 0 && row < rows;
    if (!inside && pressed) return std::nullopt;
    column = std::clamp(column, 0, columns - 1);
    row = std::clamp(row, 0, rows - 1);
    return MouseInput{cell_width * column + cell_width / 2, row * cell_height + cell_height / 2,
                      pressed};
}

}  // namespace stundenring::terminal
