// Writes the framebuffer as an indexed PNG, so a developer can look at a screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/framebuffer.h"

namespace stundenring {

// 640x480 is written as it is; 640x350 and the text mode too (their pixels are not square,
// the picture is the framebuffer, not the monitor). False when the file cannot be written.
bool write_png(const Framebuffer& screen, const std::string& path);

// Any picture of palette indices, row by row, `width` a row.
bool write_png(const std::vector<std::uint8_t>& pixels, int width, int height,
               const std::string& path);

}  // namespace stundenring
