// Draws the page's icons for a phone's home screen: the intro's clock face, drawn by the
// program's own console on the virtual machine and written as PNG files.
//
// Usage: stundenring_page_icons DIRECTORY
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "machines/virtual/png_writer.h"
#include "machines/virtual/virtual_machine.h"
#include "screens/intro.h"

namespace {

using namespace stundenring;

struct Icon {
    const char* file;
    int size;
    // A launcher may cut a maskable icon to any shape that holds the middle circle of 80 %.
    double face_radius;  // as a share of the size
};

// clang-format off
constexpr std::array<Icon, 4> icons = {{
    // file                    pixels  face radius
    {"icon-192.png",           192,    0.47},
    {"icon-512.png",           512,    0.47},
    {"icon-maskable-512.png",  512,    0.38},
    {"apple-touch-icon.png",   180,    0.47},
}};
// clang-format on
static_assert(icons.size() == 4);

constexpr int brown = 6;
constexpr int graphics_mode = 0x12;  // 640x480, square pixels
// The framebuffer is 480 lines high: a larger icon is drawn at a whole part of its size and
// each pixel repeated, as the page shows the picture.
constexpr int largest_drawn = 480;

// The icon's palette indices, row by row.
std::vector<std::uint8_t> draw(const Icon& icon) {
    const int part = (icon.size + largest_drawn - 1) / largest_drawn;
    const int drawn = icon.size / part;
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(graphics_mode);
    console.set_color(brown);
    // The intro's one-pixel lines would all but vanish on a home screen: the face is drawn
    // with a round pen about an 80th of the icon wide.
    const int pen = std::max(1, static_cast<int>(std::lround(drawn / 160.0)));
    const double scale = (icon.face_radius * drawn - pen) / 200;
    const int centre = drawn / 2;
    for (int dy = -pen; dy <= pen; ++dy) {
        for (int dx = -pen; dx <= pen; ++dx) {
            if (dx * dx + dy * dy <= pen * pen)
                draw_clock_face(console, centre + dx, centre + dy, scale);
        }
    }
    const Framebuffer& screen = machine.screen();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(icon.size) * icon.size);
    for (int y = 0; y < icon.size; ++y) {
        for (int x = 0; x < icon.size; ++x)
            pixels[static_cast<std::size_t>(y) * icon.size + x] = screen.at(x / part, y / part);
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stundenring_page_icons DIRECTORY\n");
        return 2;
    }
    for (const Icon& icon : icons) {
        const std::string path = std::string(argv[1]) + "/" + icon.file;
        if (!write_png(draw(icon), icon.size, icon.size, path)) {
            std::fprintf(stderr, "stundenring_page_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
