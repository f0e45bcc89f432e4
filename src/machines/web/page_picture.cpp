// The choice of the picture's size in the page.
#include "machines/web/page_picture.h"

namespace stundenring::web {

PagePicture page_picture(window::Size area, int framebuffer_height) {
    const window::Rect fill = window::picture_rect(area);
    const int width = window::picture_shape.width;
    if (fill.width >= width && fill.height >= framebuffer_height) return {fill, false};
    if (fill.width * 3 >= width * 2 || fill.width == 0) return {fill, true};
    const int part = (width + fill.width - 1) / fill.width;  // the smallest whole part that fits
    const int shrunk_width = width / part;
    const int shrunk_height = window::picture_shape.height / part;
    return {{(area.width - shrunk_width) / 2, (area.height - shrunk_height) / 2, shrunk_width,
             shrunk_height},
            true};
}

}  // namespace stundenring::web
