// The browser's key translations.
#include "machines/web/key_table.h"

#include <algorithm>
#include <optional>

#include "console/cp437.h"

namespace stundenring::web {

namespace {

template <std::size_t size>
const std::uint8_t* find(const std::array<std::pair<std::string_view, std::uint8_t>, size>& table,
                         std::string_view code) {
    for (const auto& [name, value] : table) {
        if (name == code) return &value;
    }
    return nullptr;
}

// The one code point of a key that types a character; nothing for a key named by a word
// ("Enter", "Shift", "Dead").
std::optional<char32_t> single_code_point(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (utf8.size() != length) return std::nullopt;
    if (length == 1) return lead;
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(utf8[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code_point = code_point << 6 | (next & 0x3F);
    }
    return code_point;
}

}  // namespace

KeyAction translate_key_down(std::string_view key, std::string_view code, Modifiers modifiers) {
    // Command-key combinations are the browser's own.
    if (modifiers.meta) return {};
    const bool enter = code == "Enter" || code == "NumpadEnter";
    if (code == "F11" || (modifiers.alt && !modifiers.ctrl && enter))
        return {KeyAction::toggle_full_screen};
    // Ctrl+Break and Ctrl+C: the break flag, never a character. Ctrl+Pause is named "Cancel".
    // Ctrl+Shift+C is the browser's (its inspector).
    if (modifiers.ctrl && !modifiers.alt &&
        (code == "Pause" || key == "Cancel" ||
         (!modifiers.shift && (key == "c" || key == "C"))))
        return {KeyAction::break_request};
    // Ctrl and Alt combinations carry no character the program uses; the browser keeps them
    // (reloading, finding, its menus, going back). Ctrl with Alt is AltGr on some systems and
    // types a character.
    if (modifiers.ctrl != modifiers.alt) return {};
    if (const std::uint8_t* character = find(control_key_table, code))
        return {KeyAction::key, *character};
    if (const auto code_point = single_code_point(key)) {
        if (const auto byte = unicode_to_cp437(*code_point); byte && *byte >= 0x20)
            return {KeyAction::key, *byte};
        return {KeyAction::ignore};  // a character CP437 cannot show
    }
    if (modifiers.ctrl) return {};  // AltGr with a key that types nothing
    if (const std::uint8_t* scan_code = find(scan_code_table, code))
        return {KeyAction::key, 0, *scan_code};
    return {};
}

std::string paste_keys(std::string_view utf8) {
    std::string keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(utf8.find_first_of("\r\n", start), utf8.size());
        for (const char byte : utf8_to_cp437(utf8.substr(start, end - start))) {
            if (static_cast<std::uint8_t>(byte) >= 0x20) keys += byte;
        }
        if (end == utf8.size()) return keys;
        keys += '\r';
        start = end + (utf8.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace stundenring::web
