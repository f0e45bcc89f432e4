// The canvas's picture as RGBA, brought up to date from the framebuffer one changed area at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/framebuffer.h"
#include "machines/window/picture.h"

namespace stundenring::web {

class CanvasImage {
public:
    // Cheap: true when the framebuffer may have changed since the last update().
    bool may_differ(const Framebuffer& screen) const {
        return !known_ || generation_ != screen.generation || height_ != screen.height;
    }
    // Converts what changed since the last update; the smallest rectangle holding every pixel
    // that changed, or nothing when none did (a row printed again with the same text). After a
    // new height or forget(), the whole picture.
    std::optional<window::Rect> update(const Framebuffer& screen);
    // The next update() converts the whole picture (the canvas was cleared).
    void forget() { known_ = false; }

    // Framebuffer::width x height() pixels, four bytes each, as ImageData wants them.
    const std::uint8_t* rgba() const { return rgba_.data(); }
    int height() const { return height_; }

private:
    bool known_ = false;
    std::uint64_t generation_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> indices_;  // the palette indices the RGBA was made from
    std::vector<std::uint8_t> rgba_;
};

}  // namespace stundenring::web
