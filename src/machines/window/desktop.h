// What the desktop around the window offers, asked of the display system directly.
#pragma once

#include <cstdint>
#include <span>

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

namespace stundenring::window {

// Whether the desktop can show the window full screen. On X11 that takes a window manager that
// says it supports _NET_WM_STATE_FULLSCREEN; without one SDL would believe the window had
// grown to the screen while it kept its size, and the picture would be cut. Other systems
// (Wayland) always can.
bool full_screen_possible(SDL_Window* window);

// Waits until the window manager has told how large the frame around the shown window is,
// for at most limit_ns, so that SDL's idea of the frame (SDL_GetWindowBordersSize) is right
// once it has taken in its events. At once on X11 without a window manager that tells
// (_NET_FRAME_EXTENTS), and on other systems.
void wait_for_frame(SDL_Window* window, std::int64_t limit_ns);

// The window's connection to its X server, for sleeping on it directly. Empty on other
// systems, where SDL waits itself.
class DisplayConnection {
public:
    DisplayConnection() = default;
    explicit DisplayConnection(SDL_Window* window);

    bool empty() const { return file_descriptor_ < 0; }
    // Readable when the server has sent something.
    int file_descriptor() const { return file_descriptor_; }
    // Whether Xlib holds events it has read but SDL has not taken (SDL's calls that send
    // requests flush them themselves, and a present's round trip may read events on the way).
    bool has_queued_events() const;

private:
    void* display_ = nullptr;  // Xlib's Display, kept out of this header
    int file_descriptor_ = -1;
};

// Sends rectangles of the window surface to the X server without waiting for it. SDL's own
// update waits for the server's answer after every frame, which wakes the program once more a
// second for the header's new second. Only for an X11 window whose surface has the pixels of
// the window's visual; send() is false otherwise, and SDL must update the window.
class SurfaceSender {
public:
    explicit SurfaceSender(SDL_Window* window);
    ~SurfaceSender();
    SurfaceSender(const SurfaceSender&) = delete;
    SurfaceSender& operator=(const SurfaceSender&) = delete;

    bool send(SDL_Surface* surface, std::span<const SDL_Rect> areas);

private:
    void forget_image();

    void* display_ = nullptr;  // Xlib's Display, GC, Visual and XImage, kept out of this header
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* visual_ = nullptr;
    int depth_ = 0;
    void* image_ = nullptr;  // an XImage over the surface's own pixels
};

}  // namespace stundenring::window
