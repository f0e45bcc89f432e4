// Fuzzes the line input's key handling with any keys, from any line and cursor.
#include <cstdint>
#include <string>

#include "console/line_editor.h"
#include "console/scan_codes.h"
#include "fuzz_support.h"

namespace stundenring::fuzz {
namespace {

std::string describe(const LineEdit& edit, std::uint8_t character, std::uint8_t scan_code) {
    return "key " + std::to_string(character) + "/" + std::to_string(scan_code) + " on a line of " +
           std::to_string(edit.line.size()) + " bytes, cursor " + std::to_string(edit.cursor);
}

}  // namespace
}  // namespace stundenring::fuzz

// Input: the start line's length, the start cursor (either may be out of range), then keys:
// a byte is a character, or 0 and the next byte a scan code. Insert toggles overwrite, as the
// console's keyboard does.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring;
    using fuzz::require;
    fuzz::Bytes bytes(data, size);
    const std::uint8_t start_length = bytes.byte();
    LineEdit edit{std::string(start_length, 'x'), bytes.byte()};
    bool overwrite = false;
    while (!bytes.empty()) {
        const std::uint8_t character = bytes.byte();
        const std::uint8_t scan_code = character == 0 ? bytes.byte() : 0;
        if (character == 0 && scan_code == scan::insert) overwrite = !overwrite;
        LineEdit before = edit;
        if (before.cursor > before.line.size()) before.cursor = before.line.size();
        const std::string context = fuzz::describe(before, character, scan_code);
        const LineAction action = apply_line_key(edit, overwrite, character, scan_code);
        require(edit.line.size() <= line_capacity, "the line holds at most 255 bytes", context);
        require(edit.cursor <= edit.line.size(), "the cursor stays within the line", context);
        switch (action) {
            case LineAction::finished:
                require(character == 13 || character == 10, "only Return ends the line", context);
                [[fallthrough]];
            case LineAction::ignored:
                require(edit == before, "a key that is not taken changes nothing", context);
                break;
            case LineAction::beep:
                require(edit == before && !overwrite && before.line.size() == line_capacity,
                        "only a full line in insert mode beeps, and stays as it was", context);
                break;
            case LineAction::edited:
                if (character >= 32) {
                    require(edit.cursor == before.cursor + 1 &&
                                edit.line[before.cursor] == static_cast<char>(character),
                            "a typed byte lands under the cursor, which moves on", context);
                }
                break;
        }
    }
    return 0;
}
