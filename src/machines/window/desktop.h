// What the desktop around the window offers, asked of the display system directly.
#pragma once

struct SDL_Window;

namespace stundenring::window {

// Whether the desktop can show the window full screen. On X11 that takes a window manager that
// says it supports _NET_WM_STATE_FULLSCREEN; without one SDL would believe the window had
// grown to the screen while it kept its size, and the picture would be cut. Other systems
// (Wayland) always can.
bool full_screen_possible(SDL_Window* window);

}  // namespace stundenring::window
