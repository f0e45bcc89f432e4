// PNG output through libpng, with the EGA palette.
#include "machines/virtual/png_writer.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace stundenring {

namespace {

// `row(y)` gives row y's palette indices.
template <typename Row>
bool write_rows(int width, int height, Row row, const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                               &std::fclose);
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so a
    // failure in a later png call ends in this branch as well. A null info may be passed to the
    // destroy call.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // At 8 bits per pixel each byte of a row is an index into these 16 entries.
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        palette[i] = png_color{ega_palette[i].r, ega_palette[i].g, ega_palette[i].b};
    }
    png_set_PLTE(png, info, palette, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, row(y));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The deleter discards the result of fclose, so buffered bytes are pushed out here, where a
    // full disk can still turn the result into false.
    return std::fflush(file.get()) == 0;
}

}  // namespace

bool write_png(const Framebuffer& screen, const std::string& path) {
    return write_rows(
        Framebuffer::width, screen.height, [&screen](int y) { return screen.row_pixels(y); }, path);
}

bool write_png(const std::vector<std::uint8_t>& pixels, int width, int height,
               const std::string& path) {
    // A 640 by 350 picture needs exactly 224000 bytes; with fewer, the row pointers below would
    // run past the vector.
    if (width <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) return false;
    return write_rows(
        width, height, [&](int y) { return pixels.data() + static_cast<std::size_t>(y) * width; },
        path);
}

}  // namespace stundenring
