// Where the picture sits in the page and how the browser scales it there.
#pragma once

#include "machines/window/picture.h"

namespace stundenring::web {

struct PagePicture {
    window::Rect rect;  // in device pixels
    bool smooth = false;
    bool operator==(const PagePicture&) const = default;
};

// The picture in an area of the page (device pixels) for a framebuffer this high. At one
// device pixel a framebuffer pixel and up, it fills the largest 4:3 that fits and every pixel
// stays sharp. Below, it is scaled smoothly, which keeps every line of a glyph while the
// picture is shrunk by a third at most; shrunk further, a line falling between two samples
// all but vanishes (the 0 and the 8 run together), so the picture takes the largest whole
// part of its size that fits (a half, a third, ...), where each pixel shows the same share of
// each framebuffer pixel it covers.
PagePicture page_picture(window::Size area, int framebuffer_height);

}  // namespace stundenring::web
