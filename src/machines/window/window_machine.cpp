// Presenting the framebuffer in an SDL window and turning its events into the console's input.
#include "machines/window/window_machine.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "machines/window/desktop.h"
#include "machines/window/key_table.h"

namespace stundenring::window {

namespace {

// Far deadlines wake once in a while, which costs nothing.
constexpr std::int64_t longest_wait_ns = 60'000'000'000;
// SDL turns a signal into a quit only when it pumps: at least this often.
constexpr std::int64_t pump_interval_ns = 1'000'000'000;
// Where SDL sleeps by itself (Wayland), an errand's descriptors are looked at in turns of this
// length, as SDL offers no descriptor to sleep on beside them.
constexpr std::int64_t errand_turn_ns = 10'000'000;
// A window manager that offers to tell the frame's size does so as it takes the window in;
// one that has not after this long is taken to draw none.
constexpr std::int64_t frame_wait_limit_ns = 1'000'000'000;

void set_hints(const std::string& video_drivers) {
    // Only the displays that answered: without them SDL would fall back to an invisible
    // offscreen window, and a Wayland library asked without a Wayland display writes
    // complaints to stderr. A user's SDL_VIDEODRIVER still wins over this hint.
    if (!video_drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, video_drivers.c_str());
    // The ending signals are the program's own (end_signals_): SDL's would only queue a quit,
    // which a display that hangs keeps from ever being read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A clock may run all day: the desktop's screensaver keeps working, and the compositor
    // keeps compositing when it goes full screen.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "Stundenring");
}

// While it lives, standard error goes nowhere. The display libraries SDL_Init loads write
// their own complaints there ("Authorization required, but no authorization protocol
// specified"); the program says in one line of its own why the window cannot open.
class QuietStderr {
public:
    QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nothing >= 0) dup2(nothing, STDERR_FILENO);
        if (nothing >= 0) close(nothing);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

void no_log(void*, int, SDL_LogPriority, const char*) {
    // SDL's own reports would mix with the program's one-line messages on stderr.
}

}  // namespace

WindowMachine::WindowMachine(const std::string& video_drivers) {
    SDL_LogSetOutputFunction(no_log, nullptr);
    set_hints(video_drivers);
    const auto fail = [this](const char* step) {
        const std::string reason = std::string(step) + ": " + SDL_GetError();
        release();
        return std::runtime_error(reason);
    };
    const bool initialised = [] {
        const QuietStderr quiet;
        return SDL_Init(SDL_INIT_VIDEO) == 0;
    }();
    if (!initialised) throw fail("SDL_Init");
    // On X11 the window surface in memory, painted by the program itself and sent to the
    // display a changed rectangle at a time; not through OpenGL, which costs 3-4 % of a core on
    // a machine without a graphics card. SDL's Wayland driver has no surface in memory: there
    // the window's surface is a texture, or none at all.
    if (std::string_view(SDL_GetCurrentVideoDriver()) == "x11")
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    SDL_Rect desktop{0, 0, picture_shape.width, picture_shape.height};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) SDL_GetDisplayBounds(0, &desktop);
    const Size opening = opening_window_size({desktop.w, desktop.h});
    window_ = SDL_CreateWindow("STUNDENRING", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               opening.width, opening.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) throw fail("SDL_CreateWindow");
    fit_into(desktop);
    if (SDL_GetWindowSurface(window_) == nullptr) throw fail("SDL_GetWindowSurface");
    display_ = DisplayConnection(window_);
    if (!display_.empty())
        display_sleep_.emplace({display_.file_descriptor(), clock_watch_.descriptor()});
    sender_.emplace(window_);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_EnableScreenSaver();
    present();  // black until the first mode, not whatever the window held
}

void WindowMachine::fit_into(const SDL_Rect& desktop) {
    // The window manager's frame is known once the window is shown and SDL has taken in the
    // window manager's word; without one (or where the system does not tell) it is none.
    wait_for_frame(window_, frame_wait_limit_ns);
    SDL_PumpEvents();
    Frame frame;
    if (SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) !=
        0)
        frame = {};
    const Size room = room_inside_frame({desktop.w, desktop.h}, frame);
    const Size minimum = minimum_window_size(room);
    SDL_SetWindowMinimumSize(window_, minimum.width, minimum.height);
    const Size fitting = opening_window_size(room);
    Size opened;
    SDL_GetWindowSize(window_, &opened.width, &opened.height);
    if (fitting == opened) return;
    SDL_SetWindowSize(window_, fitting.width, fitting.height);
    // Centred with its frame in the usable area; SDL places the window's inside.
    SDL_SetWindowPosition(window_, desktop.x + frame.left + (room.width - fitting.width) / 2,
                          desktop.y + frame.top + (room.height - fitting.height) / 2);
}

WindowMachine::~WindowMachine() {
    release();
}

void WindowMachine::release() {
    beeper_.close();
    SDL_FreeSurface(staging_);
    staging_ = nullptr;
    sender_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}

bool WindowMachine::show_mode(const Framebuffer& screen) {
    screen_ = &screen;
    redraw_ = true;
    present();  // a new mode shows at once, as on the PC
    return true;
}

SDL_Surface* WindowMachine::paint_surface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (surface == nullptr) return nullptr;
    const Size size{surface->w, surface->h};
    const int height = screen_ != nullptr ? screen_->height : 0;
    if (surface != surface_ || size != surface_size_ || height != stretch_.framebuffer_height()) {
        SDL_FreeSurface(staging_);
        staging_ = nullptr;
        surface_ = nullptr;
        if (surface->format->BytesPerPixel != 4) {
            staging_ = SDL_CreateRGBSurfaceWithFormat(0, size.width, size.height, 32,
                                                      SDL_PIXELFORMAT_RGB888);
            if (staging_ == nullptr) return nullptr;  // again at the next present
        }
        surface_ = surface;
        surface_size_ = size;
        stretch_ = PictureStretch(height, picture_rect(size));
        const SDL_PixelFormat* format = (staging_ != nullptr ? staging_ : surface)->format;
        for (std::size_t i = 0; i < colours_.size(); ++i)
            colours_[i] = SDL_MapRGB(format, ega_palette[i].r, ega_palette[i].g, ega_palette[i].b);
        redraw_ = true;
    }
    return staging_ != nullptr ? staging_ : surface;
}

void WindowMachine::present() {
    if (hidden_) return;
    const bool changed = screen_ != nullptr && screen_->generation != shown_generation_;
    if (!changed && !redraw_) return;
    SDL_Surface* surface = paint_surface();
    if (surface == nullptr || SDL_LockSurface(surface) != 0) return;  // again at the next wait
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    std::vector<SDL_Rect> areas;
    if (redraw_) {
        std::fill(pixels, pixels + static_cast<std::ptrdiff_t>(pitch) * surface->h, colours_[0]);
        if (screen_ != nullptr)
            stretch_.paint(*screen_, stretch_.picture(), colours_, pixels, pitch);
        areas.push_back(SDL_Rect{0, 0, surface->w, surface->h});
    } else {
        for (const PixelRect& band : screen_->damage_since(shown_generation_)) {
            const Rect area = stretch_.window_area(band);
            if (area.width == 0) continue;
            stretch_.paint(*screen_, area, colours_, pixels, pitch);
            areas.push_back(SDL_Rect{area.x, area.y, area.width, area.height});
        }
    }
    SDL_UnlockSurface(surface);
    if (staging_ != nullptr) {
        for (SDL_Rect& area : areas) {
            SDL_Rect target = area;
            SDL_BlitSurface(staging_, &area, surface_, &target);
        }
    }
    // A whole picture goes through SDL, which waits until the server has it; the small changes
    // of a pass go without waiting.
    const bool sent = !areas.empty() && !redraw_ && sender_ && sender_->send(surface_, areas);
    if (!areas.empty() && !sent) {
        SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
    }
    if (screen_ != nullptr) shown_generation_ = screen_->generation;
    redraw_ = false;
    last_present_ns_ = monotonic_ns();
}

void WindowMachine::wait(std::int64_t deadline_ns, InputSink& input) {
    sleep(deadline_ns, {}, input);
}

void WindowMachine::wait_on_errand(std::span<pollfd> descriptors, std::int64_t deadline_ns,
                                   InputSink& input) {
    sleep(deadline_ns, descriptors, input);
}

void WindowMachine::sleep(std::int64_t deadline_ns, std::span<pollfd> errand, InputSink& input) {
    for (pollfd& descriptor : errand)
        descriptor.revents = 0;
    if (take_end_signal(input)) return;
    std::int64_t now_ns = monotonic_ns();
    const bool changed =
        redraw_ || (screen_ != nullptr && screen_->generation != shown_generation_);
    if (present_due(changed, now_ns, last_present_ns_, deadline_ns)) {
        present();
        now_ns = monotonic_ns();
    }

    // What has arrived is taken first. Then the sleep is on the display connection itself, and
    // SDL pumps its events only when the server sent some: SDL's own wait pumps two or three
    // times a wake, which was most of what an idle window cost. A signal ends the sleep too;
    // one that came while the program worked is taken by the pump at least once a second.
    if (display_.empty()) {
        // SDL sleeps on a display it does not share (Wayland), where a set of the clock cannot
        // end the sleep: it is looked for before and after each one, so that it is told at
        // the end of the wait it came in at the latest.
        if (take_events(input)) return;
        if (clock_watch_.take_step()) {
            input.clock_step();
            return;
        }
        const std::int64_t turn_ns = errand.empty() ? longest_wait_ns : errand_turn_ns;
        const std::int64_t remaining_ns = std::min(deadline_ns - now_ns, turn_ns);
        if (remaining_ns > 0) {
            // Rounded up: a wait that ended a little early would be asked for again at once.
            SDL_WaitEventTimeout(nullptr, static_cast<int>((remaining_ns + 999'999) / 1'000'000));
            take_events(input);
            if (clock_watch_.take_step()) input.clock_step();
            take_end_signal(input);
        }
        if (!errand.empty()) poll(errand.data(), errand.size(), 0);
        return;
    }
    const bool queued = display_.has_queued_events() ||
                        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) ||
                        now_ns - last_pump_ns_ >= pump_interval_ns;
    if (queued && take_events(input)) return;
    // A deadline that has passed still looks whether the server sent something.
    const std::int64_t remaining_ns =
        std::clamp(deadline_ns - now_ns, std::int64_t{0}, longest_wait_ns);
    std::array<short, 2> events{};
    if (display_sleep_->sleep_until(now_ns + remaining_ns, events, errand) != 0)
        take_events(input);
    if ((events[1] & POLLIN) && clock_watch_.take_step()) input.clock_step();
    take_end_signal(input);
}

bool WindowMachine::take_end_signal(InputSink& input) {
    const int signal_number = end_signals_.ending_signal();
    // The status the terminal gives too; the process itself ends by the signal (end_signals_).
    if (signal_number != 0) input.end_request(128 + signal_number);
    return signal_number != 0;
}

bool WindowMachine::take_events(InputSink& input) {
    SDL_PumpEvents();
    last_pump_ns_ = monotonic_ns();
    // All that SDL has queued, which the pump bounds; the console keeps what the program does
    // not take in this wait.
    std::vector<InputEvent> arrived;
    SDL_Event event;
    bool taken = false;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        handle(event, arrived, input);
        taken = true;
    }
    if (!arrived.empty()) input.arrived(arrived);
    return taken;
}

void WindowMachine::handle(const SDL_Event& event, std::vector<InputEvent>& arrived,
                           InputSink& input) {
    const auto key = [&](std::uint8_t character, std::uint8_t scan_code) {
        arrived.push_back({InputEvent::key, character, scan_code});
    };
    switch (event.type) {
        case SDL_QUIT:  // the last window closed
            input.end_request(0);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    input.end_request(0);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    hidden_ = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    hidden_ = false;
                    redraw_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_TEXTINPUT: {
            // The text of a key press comes right after it; text without one is never a
            // combination.
            const auto combination =
                translate_combination_text(pressed_keycode_, pressed_modifiers_, event.text.text);
            pressed_keycode_ = SDLK_UNKNOWN;
            if (!combination) {
                for (const char byte : utf8_to_cp437(event.text.text))
                    key(static_cast<std::uint8_t>(byte), 0);
            } else if (combination->kind == KeyAction::key) {
                key(combination->character, combination->scan_code);
            }
            break;
        }
        case SDL_KEYDOWN: {
            const SDL_Keysym& pressed = event.key.keysym;
            pressed_keycode_ = pressed.sym;
            pressed_modifiers_ = pressed.mod;
            const KeyAction action = translate_key_down(pressed.scancode, pressed.sym, pressed.mod);
            if (action.kind == KeyAction::key) key(action.character, action.scan_code);
            if (action.kind == KeyAction::break_request)
                arrived.push_back({InputEvent::break_request});
            if (action.kind == KeyAction::toggle_full_screen && event.key.repeat == 0)
                toggle_full_screen();
            break;
        }
        case SDL_MOUSEMOTION:
            report_mouse(event.motion.x, event.motion.y,
                         (event.motion.state & SDL_BUTTON_LMASK) != 0, false, arrived);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                const bool down = event.type == SDL_MOUSEBUTTONDOWN;
                report_mouse(event.button.x, event.button.y, down, !down, arrived);
            }
            break;
        case SDL_AUDIODEVICEREMOVED:
            if (event.adevice.iscapture == 0) beeper_.device_removed(event.adevice.which);
            break;
        default:
            break;
    }
}

void WindowMachine::report_mouse(int x, int y, bool left_button, bool release,
                                 std::vector<InputEvent>& arrived) {
    if (screen_ == nullptr) return;
    // Mouse positions come in the window's units, which a high-DPI output may multiply.
    Size window;
    SDL_GetWindowSize(window_, &window.width, &window.height);
    if (const auto pixel = framebuffer_point({x, y}, window, screen_->height, release))
        arrived.push_back({InputEvent::mouse, 0, 0, pixel->x, pixel->y, left_button});
}

void WindowMachine::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    if (!full && !full_screen_possible(window_)) return;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    redraw_ = true;
}

void WindowMachine::beep() {
    beeper_.beep();
}

void WindowMachine::show_pointer(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace stundenring::window
