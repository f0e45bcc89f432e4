// The machine of a browser page: the framebuffer in a canvas at 4:3, keys, mouse and beep.
#pragma once

#include <emscripten/html5.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"
#include "core/zones.h"
#include "machines/web/browser_refusals.h"
#include "machines/web/canvas_image.h"
#include "machines/web/page_picture.h"
#include "machines/window/picture.h"

namespace stundenring::web {

// Takes the page's canvas and its events; only one may exist at a time. A browser cannot set
// the clock: both sets are refused, and the program says so.
class WebMachine final : public Machine {
public:
    // The page's clock reads the time of clock_zone.
    explicit WebMachine(std::unique_ptr<const TimeZone> clock_zone);
    ~WebMachine() override;
    WebMachine(const WebMachine&) = delete;
    WebMachine& operator=(const WebMachine&) = delete;

    bool show_mode(const Framebuffer& screen) override;
    void wait(std::int64_t deadline_ns, InputSink& input) override;
    std::int64_t monotonic_ns() override;
    LocalDateTime local_time() override;
    bool set_time_of_day(const TimeOfDay&, std::string& refusal, InputSink&) override {
        refusal = cannot_set_clock_reason;
        return false;
    }
    bool set_date(const CalendarDate&, std::string& refusal, InputSink&) override {
        refusal = cannot_set_clock_reason;
        return false;
    }
    void beep() override;
    void show_pointer(bool visible) override;
    // Events that come while the page waits for the print frame stay queued for the next
    // wait; a browser tab ends with the tab, never by an end request.
    bool print(std::string_view page, std::string& failure, InputSink& input) override;

    // The program has ended: the last picture (the empty text screen) shows at once, and a
    // line under it offers to start again.
    void finish();

    // The overview as text for the page's copy control: read now when it is shown, else as it
    // was last shown.
    const std::string& overview_copy_now();

private:
    static EM_BOOL on_key_down(int type, const EmscriptenKeyboardEvent* event, void* machine);
    static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* event, void* machine);
    static EM_BOOL on_visibility(int type, const EmscriptenVisibilityChangeEvent* event,
                                 void* machine);
    static EM_BOOL on_frame(double time_ms, void* machine);

    void queue(const InputEvent& event);
    // Queues what was pasted or typed since the last look, after the events before it.
    void take_paste();
    // Tells `input` when what the console foresaw from the page's clock may no longer hold.
    void tell_clock_step(InputSink& input);
    void request_frame();
    void present();
    // The screen's text to the page's text layer, when it changed.
    void tell_screen_text();
    // Where the picture is in the part of the page it is letterboxed in, and how it is scaled.
    PagePicture picture() const;
    void place_canvas();

    std::unique_ptr<const TimeZone> clock_zone_;
    const Framebuffer* screen_ = nullptr;
    CanvasImage image_;
    int canvas_height_ = 0;
    std::uint64_t text_generation_ = ~std::uint64_t{0};  // the framebuffer's, last read as text
    std::uint64_t text_fingerprint_ = 0;
    std::string told_text_;
    std::string overview_copy_;
    std::vector<InputEvent> events_;  // since the last wait, in order
    long frame_request_ = 0;          // the animation frame asked for, or 0
    // The page's clock less the monotonic one at the last wait, in ms; NaN before the first.
    double clock_offset_ms_ = std::numeric_limits<double>::quiet_NaN();
    bool shown_again_ = false;      // visible again since the last wait
    bool break_requested_ = false;  // since the last wait
    bool ended_ = false;
};

}  // namespace stundenring::web
