// Mode geometry of the framebuffer.
#include "console/framebuffer.h"

namespace stundenring {

void Framebuffer::enter(VideoMode new_mode) {
    mode = new_mode;
    switch (new_mode) {
        case VideoMode::vga_640x480:
            height = 480;
            cell_height = 16;
            break;
        case VideoMode::ega_640x350:
            height = 350;
            cell_height = 14;
            break;
        case VideoMode::text_80x25:
            height = 400;
            cell_height = 16;
            break;
    }
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    ++generation;
}

}  // namespace stundenring
