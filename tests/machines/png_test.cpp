// The virtual machine's PNG output, read back through libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring {
namespace {

// Text goes through the console into the virtual machine's screen, then to a file that libpng
// decodes independently of the code that wrote it.
TEST(PngTest, WritesTheScreenAsAnIndexedPicture) {
    VirtualMachine machine;
    Console console(machine);
    console.set_screen_mode(0x10);
    console.set_color(3);
    console.print_at(2, 1, {"STUNDENRING"});
    const auto path = std::filesystem::temp_directory_path() /
                      ("stundenring-png-test-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(machine.write_png(path.string()));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 350u);
    // Set only after the header is read, which fills in the file's own format. Asking for RGB
    // makes libpng resolve the palette to 3 bytes a pixel, and the buffer size below depends on
    // it: 640 * 350 * 3 = 672000.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // Somewhere in the "S" at column 2 there is cyan, and the first cell is black.
    bool cyan = false;
    for (int y = 0; y < 14; ++y) {
        for (int x = 8; x < 16; ++x) {
            // Rows are packed without padding, so the pixel at x 9, y 5 starts at byte (5 * 640 +
            // 9) * 3 = 9627.
            const png_byte* p = &rgb[(y * 640 + x) * 3];
            cyan = cyan || (p[0] == 0 && p[1] == 170 && p[2] == 170);
        }
    }
    EXPECT_TRUE(cyan);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    std::filesystem::remove(path);
    EXPECT_FALSE(machine.write_png("/nonexistent-directory/x.png"));
}

}  // namespace
}  // namespace stundenring
