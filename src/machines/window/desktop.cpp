// What the X11 window manager supports, asked through the display connection SDL opened.
#include "machines/window/desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace stundenring::window {

namespace {

// The X11 side of an SDL window; false on other display systems.
bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL_GetWindowWMInfo reads this version to learn which struct layout the caller was built
    // with, and fails if it is not filled in.
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool full_screen_possible(SDL_Window* window) {
    SDL_SysWMinfo info;
    // The question is only put to an X11 window manager; on other systems, or when SDL gives no
    // window information, the answer is yes.
    if (!x11_info(window, info)) return true;
    Display* display = info.info.x11.display;
    // Only looked up, not made: an atom nobody made is a feature nobody offers.
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (supported == None || full_screen == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length 4096 counts 32-bit units, one for each atom. A property that does not exist still
    // gives Success, with type None, so the status alone would not do as the test below.
    const int status =
        XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                           &type, &format, &count, &remaining, &data);
    bool found = false;
    if (status == Success && data != nullptr && type == XA_ATOM && format == 32) {
        // Xlib hands over format 32 data as an array of long, even where long has 64 bits, so it
        // can be read as Atom directly.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == full_screen;
    }
    if (data != nullptr) XFree(data);
    return found;
}

DisplayConnection::DisplayConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    // Returning here leaves the descriptor at -1, so empty() is true.
    if (!x11_info(window, info)) return;
    display_ = info.info.x11.display;
    // The descriptor stays Xlib's: it is for waiting on, and nothing here closes it.
    file_descriptor_ = ConnectionNumber(info.info.x11.display);
}

bool DisplayConnection::has_queued_events() const {
    // Only what is queued already: asking for more would read the connection.
    return display_ != nullptr && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

SurfaceSender::SurfaceSender(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    // Until the context is made at the end, gc_ stays null, and that is what send() tests to
    // refuse.
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return;
    display_ = display;
    window_ = info.info.x11.window;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    gc_ = XCreateGC(display, window_, 0, nullptr);
}

// XFreeGC needs the display connection, so the sender must be destroyed while SDL still has it
// open.
SurfaceSender::~SurfaceSender() {
    forget_image();
    if (gc_ != nullptr) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
}

void SurfaceSender::forget_image() {
    if (image_ == nullptr) return;
    auto* image = static_cast<XImage*>(image_);
    // XDestroyImage frees the data together with the struct, so the pointer has to be cleared
    // first.
    image->data = nullptr;  // the surface's pixels are SDL's
    XDestroyImage(image);
    image_ = nullptr;
}

bool SurfaceSender::send(SDL_Surface* surface, std::span<const SDL_Rect> areas) {
    if (gc_ == nullptr || surface->format->BytesPerPixel != 4) return false;
    auto* display = static_cast<Display*>(display_);
    auto* image = static_cast<XImage*>(image_);
    // The image is kept from frame to frame and made anew when the surface has other pixels or
    // another size, as after a resize.
    if (image == nullptr || image->data != surface->pixels || image->width != surface->w ||
        image->height != surface->h) {
        forget_image();
        image = XCreateImage(display, static_cast<Visual*>(visual_), depth_, ZPixmap, 0,
                             static_cast<char*>(surface->pixels), surface->w, surface->h, 32,
                             surface->pitch);
        image_ = image;
        // A new image has the server's byte order. A null image gives false here, so the test
        // below does not touch it.
        const bool host_order = (image != nullptr) && (image->byte_order == LSBFirst) ==
                                                          (SDL_BYTEORDER == SDL_LIL_ENDIAN);
        // The same pixels as the visual's, or colours would come out wrong.
        const auto* visual = static_cast<Visual*>(visual_);
        if (!host_order || image->bits_per_pixel != 32 ||
            visual->red_mask != surface->format->Rmask ||
            visual->green_mask != surface->format->Gmask ||
            visual->blue_mask != surface->format->Bmask) {
            forget_image();
            return false;
        }
    }
    for (const SDL_Rect& area : areas) {
        // Image and window share coordinates, so source and destination are the same point.
        XPutImage(display, window_, static_cast<GC>(gc_), image, area.x, area.y, area.x, area.y,
                  static_cast<unsigned>(area.w), static_cast<unsigned>(area.h));
    }
    // This only writes out the buffered requests; XSync would wait for the server.
    XFlush(display);
    return true;
}

}  // namespace stundenring::window
