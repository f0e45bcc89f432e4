// Fuzzes the terminal's translations: UTF-8 to CP437, characters and key codes to key texts,
// and clicks to framebuffer pixels.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "fuzz_support.h"
#include "machines/terminal/key_table.h"

namespace stundenring::fuzz {
namespace {

using terminal::KeyInput;

// Strict UTF-8, decoded apart from the converter under test; nothing for malformed input.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view text) {
    std::vector<char32_t> code_points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 1;
        char32_t c = lead;
        char32_t smallest = 0;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, c = lead & 0x07, smallest = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, c = lead & 0x0F, smallest = 0x800;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2, c = lead & 0x1F, smallest = 0x80;
        } else if (lead >= 0x80) {
            return std::nullopt;
        }
        if (i + length > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            c = c << 6 | (next & 0x3F);
        }
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        code_points.push_back(c);
        i += length;
    }
    return code_points;
}

bool is_scan_code(std::uint8_t scan_code) {
    for (const auto& [key_code, known] : terminal::scan_code_table)
        if (known == scan_code) return true;
    return false;
}

// A key text is one non-zero character, or character 0 and a known scan code.
void check_key(const KeyInput& key, const std::string& context) {
    if (key.kind != KeyInput::key) {
        require(key.character == 0 && key.scan_code == 0, "no key carries no bytes", context);
        return;
    }
    require((key.character != 0 && key.scan_code == 0) ||
                (key.character == 0 && is_scan_code(key.scan_code)),
            "a key is a character or a known scan code", context);
}

void check_conversions(std::string_view text) {
    const std::string cp437 = utf8_to_cp437(text);
    require(cp437.size() <= text.size(), "no byte comes from nothing", quoted(text));
    if (const auto code_points = decode_utf8(text)) {
        std::string expected;
        for (const char32_t c : *code_points) {
            if (const auto byte = unicode_to_cp437(c)) expected += static_cast<char>(*byte);
        }
        require(cp437 == expected, "valid UTF-8 keeps every character CP437 can show",
                quoted(text) + " gave " + quoted(cp437));
    }
    // CP437 to UTF-8 and back is the identity, but for byte 0, which shows as a blank.
    std::string blanked(text);
    for (char& c : blanked)
        c = c == '\0' ? ' ' : c;
    require(utf8_to_cp437(cp437_to_utf8(text)) == blanked, "CP437 goes to UTF-8 and back",
            quoted(text));
    require(decode_utf8(cp437_to_utf8(text)).has_value(), "CP437 becomes valid UTF-8",
            quoted(text));
}

void check_translations(Bytes bytes) {
    while (!bytes.empty()) {
        const std::uint32_t value = bytes.quad();
        const std::string context = std::to_string(value);
        const KeyInput from_character = terminal::translate_character(value);
        check_key(from_character, "character " + context);
        if (from_character.kind == KeyInput::key && from_character.character >= 0x20) {
            require(cp437_to_unicode(from_character.character) == value,
                    "a character key shows the character typed", context);
        }
        check_key(terminal::translate_key_code(static_cast<int>(value)), "key code " + context);

        // Clicks on the grids of the three modes, from anywhere curses may report.
        static constexpr int grids[][2] = {{25, 14}, {30, 16}, {25, 16}};
        const auto& grid = grids[value % 3];
        const int column = static_cast<std::int16_t>(bytes.word());
        const int row = static_cast<std::int16_t>(bytes.word());
        const bool pressed = value & 4;
        const auto click = terminal::translate_click(column, row, pressed, grid[0], grid[1]);
        const bool inside = column >= 0 && column < 80 && row >= 0 && row < grid[0];
        const std::string where = std::to_string(column) + "," + std::to_string(row);
        require(click.has_value() == (inside || !pressed),
                "a press outside is dropped, everything else counts", where);
        if (click) {
            require(click->x >= 0 && click->x < 640 && click->y >= 0 &&
                        click->y < grid[0] * grid[1] && click->left_button == pressed,
                    "a click lands on the framebuffer", where);
        }
    }
}

}  // namespace
}  // namespace stundenring::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stundenring::fuzz;
    check_conversions(std::string_view(reinterpret_cast<const char*>(data), size));
    check_translations(Bytes(data, size));
    return 0;
}
