// Which of the displays the environment names answers, asked before any display library
// touches them: Xlib and the Wayland library wait for ever for a server that accepted the
// connection and never replies (or, for Xlib, began a reply and never ended it), and an ending
// signal would find the program stuck inside them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace stundenring::linux_system {

// The environment that names the displays: DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR, and
// where the X11 cookies are: XAUTHORITY, else HOME's .Xauthority; each nullptr when unset.
struct DisplayNames {
    const char* x11 = nullptr;
    const char* wayland = nullptr;
    const char* runtime_dir = nullptr;
    const char* x11_authority = nullptr;
    const char* home = nullptr;
};

// The SDL video drivers of the displays named, X11 first as SDL prefers it; empty when none.
// Wayland only when its socket can be found: a name that is not a path needs XDG_RUNTIME_DIR
// as an absolute path, or the Wayland library writes its complaint to stderr.
std::string video_drivers(const DisplayNames& names);

// How long a display may take to answer the first message of its protocol.
inline constexpr std::int64_t display_answer_limit_ns = 2'000'000'000;

// What SDL's Wayland driver uses without looking whether the compositor offers it
// (libSDL2 2.26): without a seat it writes through a null pointer while it starts (weston's
// headless backend has none), without xdg_wm_base libdecor crashes when the window opens.
inline constexpr std::array<std::string_view, 4> wayland_needs = {"wl_compositor", "wl_shm",
                                                                  "wl_seat", "xdg_wm_base"};

struct AnsweringDisplays {
    std::string video_drivers;  // of the displays that answered, in SDL's order
    // When none answered: the first that took the connection and then gave no answer of its
    // protocol, as "DISPLAY=127.0.0.1:5"; empty when none could even be reached.
    std::string silent;
    // When none answered: a Wayland compositor that answered without all of wayland_needs, as
    // "WAYLAND_DISPLAY=wayland-1", and the first it lacks; both empty otherwise.
    std::string wanting;
    std::string_view lacking;
};

// Connects to each display named and sends the first message of its protocol (an X11
// connection set-up with the cookie Xlib would send, a Wayland registry request and sync).
// Within answer_limit_ns, an X11 display answers when its whole set-up reply has come, as long
// as its length field says; a peer that sends what no X server would (an SSH server on the
// port, noise, more than the reply) gives no answer either. A Wayland compositor is read up to
// the sync's answer and answers only when its registry holds all of wayland_needs. A refusal
// counts as an answer: the display library then says why.
AnsweringDisplays answering_displays(const DisplayNames& names,
                                     std::int64_t answer_limit_ns = display_answer_limit_ns);

}  // namespace stundenring::linux_system
