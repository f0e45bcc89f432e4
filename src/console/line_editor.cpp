// Insert, overwrite, deletion and cursor moves of the line input.
#include "console/line_editor.h"

#include "console/scan_codes.h"

namespace stundenring {

namespace {

// Each call turns one key into at most one change of the caller's LineEdit, and the LineAction
// tells what came of it. apply_line_key first bounds the cursor, which both helpers rely on, then
// sends character 0 to apply_scan_code and bytes from 32 up to type_byte. Nothing is kept between
// calls.
LineAction type_byte(LineEdit& edit, bool overwrite, std::uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (overwrite) {
        if (edit.cursor < edit.line.size()) {
            edit.line[edit.cursor] = c;
        } else if (edit.line.size() < line_capacity) {
            edit.line.push_back(c);
        } else {
            return LineAction::ignored;  // full, and nothing under the cursor to replace
        }
    } else {
        if (edit.line.size() >= line_capacity) return LineAction::beep;
        edit.line.insert(edit.cursor, 1, c);
    }
    // With "ac" and cursor 1, typing b gives "abc" when inserting and "ab" when overwriting; the
    // cursor becomes 2 either way.
    ++edit.cursor;
    return LineAction::edited;
}

LineAction apply_scan_code(LineEdit& edit, std::uint8_t scan_code) {
    switch (scan_code) {
        case scan::del:
            if (edit.cursor >= edit.line.size()) return LineAction::ignored;
            edit.line.erase(edit.cursor, 1);
            return LineAction::edited;
        case scan::left:
            if (edit.cursor == 0) return LineAction::ignored;
            --edit.cursor;
            return LineAction::edited;
        case scan::right:
            if (edit.cursor >= edit.line.size()) return LineAction::ignored;
            ++edit.cursor;
            return LineAction::edited;
        // Unlike left and right, these jumps report edited even when the cursor does not move.
        case scan::home:
        case scan::up:
            edit.cursor = 0;
            return LineAction::edited;
        case scan::end:
        case scan::down:
            edit.cursor = edit.line.size();
            return LineAction::edited;
        default:
            return LineAction::ignored;
    }
}

}  // namespace

LineAction apply_line_key(LineEdit& edit, bool overwrite, std::uint8_t character,
                          std::uint8_t scan_code) {
    // std::string's insert and erase throw for a position past the end.
    if (edit.cursor > edit.line.size()) edit.cursor = edit.line.size();
    if (character == 0) return apply_scan_code(edit, scan_code);
    switch (character) {
        case 13:
        case 10:
            return LineAction::finished;
        case 8:
            if (edit.cursor == 0) return LineAction::ignored;
            // The cursor steps back first: "abc" with cursor 2 loses b and leaves cursor 1.
            edit.line.erase(--edit.cursor, 1);
            return LineAction::edited;
        case 27:
            edit = LineEdit{};
            return LineAction::edited;
        default:
            // The byte is unsigned, so CP437 characters from 128 up pass this test.
            if (character < 32) return LineAction::ignored;
            return type_byte(edit, overwrite, character);
    }
}

}  // namespace stundenring
