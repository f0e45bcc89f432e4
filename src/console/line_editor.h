// The key handling of the line input, as a pure function so it tests as a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stundenring {

inline constexpr std::size_t line_capacity = 255;

struct LineEdit {
    std::string line;
    std::size_t cursor = 0;  // 0..line.size()
    bool operator==(const LineEdit&) const = default;
};

enum class LineAction { edited, ignored, beep, finished };

// Applies one key (a character, or character 0 and a scan code) to the line. `overwrite`
// follows the keyboard's Insert toggle.
LineAction apply_line_key(LineEdit& edit, bool overwrite, std::uint8_t character,
                          std::uint8_t scan_code);

}  // namespace stundenring
