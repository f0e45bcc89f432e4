// The machine of a desktop window through SDL2: the framebuffer at 4:3, keys, mouse and beep.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machines/linux/descriptor_sleep.h"
#include "machines/linux/linux_machine.h"
#include "machines/linux/system_clock.h"
#include "machines/window/beeper.h"
#include "machines/window/desktop.h"
#include "machines/window/display_watch.h"
#include "machines/window/end_signals.h"
#include "machines/window/picture.h"

struct SDL_Rect;
struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace stundenring::window {

// Opens the window on the SDL video drivers given (of displays that have answered; empty for
// those of SDL_VIDEODRIVER); only one may exist at a time. Throws std::runtime_error when the
// display refuses it or the window has no surface to paint. The close button ends the program
// with status 0; SIGTERM, SIGINT and SIGHUP end it and then the process by that signal, within
// end_grace_us even when the display hangs; the display going away ends it with
// display_lost_status.
class WindowMachine final : public LinuxMachine {
public:
    explicit WindowMachine(const std::string& video_drivers);
    ~WindowMachine() override;
    WindowMachine(const WindowMachine&) = delete;
    WindowMachine& operator=(const WindowMachine&) = delete;

    bool show_mode(const Framebuffer& screen) override;
    void wait(std::int64_t deadline_ns, InputSink& input) override;
    void beep() override;
    void show_pointer(bool visible) override;

private:
    void wait_on_errand(std::span<pollfd> descriptors, std::int64_t deadline_ns,
                        InputSink& input) override;
    // The wait, also on an errand's descriptors.
    void sleep(std::int64_t deadline_ns, std::span<pollfd> errand, InputSink& input);
    void release();
    // Sizes the window shown to fit the usable area of the desktop with its frame, at 4:3,
    // and sets its minimum size so.
    void fit_into(const SDL_Rect& desktop);
    // Shows what changed since the last present, or everything after redraw_.
    void present();
    // The surface to paint on, matched to the window's size and the framebuffer's mode; null
    // while the window has none.
    SDL_Surface* paint_surface();
    // Asks the console for the end after an ending signal; whether one came.
    bool take_end_signal(InputSink& input);
    // Takes what SDL and the display have delivered to the input; false when nothing came.
    bool take_events(InputSink& input);
    // Adds the event's keys, clicks and break to `arrived`; an end goes to `input` at once.
    void handle(const SDL_Event& event, std::vector<InputEvent>& arrived, InputSink& input);
    void report_mouse(int x, int y, bool left_button, bool release,
                      std::vector<InputEvent>& arrived);
    void toggle_full_screen();

    EndSignals end_signals_;      // first: it must outlive SDL
    DisplayWatch display_watch_;  // it must outlive SDL's connection
    SDL_Window* window_ = nullptr;
    DisplayConnection display_;
    // Among the sleep's descriptors where there is a display_, else looked at on every wait.
    linux_system::ClockStepWatch clock_watch_;
    std::optional<linux_system::DescriptorSleep> display_sleep_;  // on display_, clock sets
    std::optional<SurfaceSender> sender_;
    std::int64_t last_pump_ns_ = 0;  // when SDL last took in its events
    const Framebuffer* screen_ = nullptr;
    // What the window surface was painted for: its size, and the stretch onto it.
    SDL_Surface* surface_ = nullptr;
    Size surface_size_;
    PictureStretch stretch_;
    // Painted instead of the window surface when that is not 32 bits a pixel, then copied.
    SDL_Surface* staging_ = nullptr;
    std::array<std::uint32_t, 16> colours_{};  // the palette as the painted surface's pixels
    std::uint64_t shown_generation_ = 0;
    std::int64_t last_present_ns_ = 0;
    bool redraw_ = true;   // the window lost its picture (exposed, resized): paint it whole
    bool hidden_ = false;  // minimised: nothing to present until it comes back
    // The last key press, until the text input that comes with it.
    std::int32_t pressed_keycode_ = 0;
    std::uint16_t pressed_modifiers_ = 0;
    Beeper beeper_;
};

}  // namespace stundenring::window
