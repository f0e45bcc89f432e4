// Presenting the framebuffer in the page's canvas and turning the page's events into input.
#include "machines/web/web_machine.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "machines/web/key_table.h"
#include "machines/web/page_clock.h"
#include "machines/web/browser_refusals.h"
#include "machines/web/page_picture.h"
#include "machines/web/screen_text.h"
#include "machines/window/picture.h"

namespace stundenring::web {

namespace {

// Far deadlines wake once in a while, which costs nothing.
constexpr double longest_wait_ms = 60'000;
// How far the page's clock may move against the monotonic one between two waits before that
// counts as a set: the browser reads both in whole milliseconds or coarser, and a clock daemon
// steps the clock only by more than this (ntpd at 128 ms), slewing it otherwise.
constexpr double clock_step_doubt_ms = 50;
// The line that offers a new start after the end, in CSS pixels.
constexpr int end_line_height = 40;

// The page's side: the canvas, the sleep the program waits in, sound and the print dialog.
// Everything lives in one object on the module, made by stundenring_page_open.

EM_JS(void, stundenring_page_open, (), {
    const page = {
        area: document.getElementById("area"),
        canvas: document.getElementById("screen"),
        end: document.getElementById("end"),
        wake: null,
        audio: null,
        sound: {playing: false, waiting: false},
        frame: null,
        resized: true,
    };
    page.context = page.canvas.getContext("2d", {alpha: false});
    // A paste, and the soft keyboard's text, type their text.
    page.pasted = "";
    page.type = text => {
        page.pasted += text;
        if (page.wake) page.wake();
    };
    window.addEventListener("paste", event => {
        event.preventDefault();
        page.type(event.clipboardData ? event.clipboardData.getData("text") : "");
    });
    // The part of the page the picture has changes with the window and with the lines under it.
    new ResizeObserver(() => {
        page.resized = true;
        if (page.wake) page.wake();
    }).observe(page.area);
    // The overview as the printer gets it, read when asked.
    page.overviewCopy = () => UTF8ToString(_stundenring_page_overview_copy());
    Module.stundenringPage = page;
});

// Whether the picture's part of the page changed size since the last call.
EM_JS(bool, stundenring_page_take_resize, (), {
    const page = Module.stundenringPage;
    const resized = page.resized;
    page.resized = false;
    return resized;
});

// What was pasted since the last call, as UTF-8 the caller frees; null when nothing was.
EM_JS(char*, stundenring_page_take_paste, (), {
    const page = Module.stundenringPage;
    if (!page.pasted) return 0;
    const size = lengthBytesUTF8(page.pasted) + 1;
    const text = _malloc(size);
    stringToUTF8(page.pasted, text, size);
    page.pasted = "";
    return text;
});

// In device pixels, whose number decides how the picture is scaled.
EM_JS(void, stundenring_page_area, (int* size), {
    const area = Module.stundenringPage.area;
    HEAP32[size >> 2] = Math.round(area.clientWidth * window.devicePixelRatio);
    HEAP32[(size >> 2) + 1] = Math.round(area.clientHeight * window.devicePixelRatio);
});

EM_JS(void, stundenring_page_place, (int x, int y, int width, int height, bool smooth), {
    const style = Module.stundenringPage.canvas.style;
    const ratio = window.devicePixelRatio;
    style.left = x / ratio + "px";
    style.top = y / ratio + "px";
    style.width = width / ratio + "px";
    style.height = height / ratio + "px";
    style.imageRendering = smooth ? "auto" : "pixelated";
});

EM_JS(void, stundenring_page_canvas_height, (int height), {
    Module.stundenringPage.canvas.height = height;  // clears the canvas
});

// Only the changed rectangle is copied into the canvas.
EM_JS(void, stundenring_page_put, (const std::uint8_t* rgba, int height, int x, int y, int width,
                                   int rect_height), {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * height * 4);
    Module.stundenringPage.context.putImageData(new ImageData(pixels, 640, height), 0, 0, x, y,
                                                width, rect_height);
});

// The program's sleep: until the time has passed or an event wakes it.
EM_ASYNC_JS(void, stundenring_page_sleep, (double milliseconds), {
    const page = Module.stundenringPage;
    await new Promise(resolve => {
        const timer = setTimeout(() => {
            page.wake = null;
            resolve();
        }, milliseconds);
        page.wake = () => {
            clearTimeout(timer);
            page.wake = null;
            resolve();
        };
    });
});

EM_JS(void, stundenring_page_wake, (), {
    const wake = Module.stundenringPage.wake;
    if (wake) wake();
});

// Browsers allow sound only after a gesture: the audio is made in the first key or click. It
// stays suspended while no beep sounds, since a running context costs the page its CPU.
EM_JS(void, stundenring_page_allow_sound, (), {
    const page = Module.stundenringPage;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || page.audio) return;
    try {
        page.audio = new Context();
        if (!page.sound.playing) page.audio.suspend().catch(() => {});
    } catch (error) {
        page.audio = null;
    }
});

// One beep at a time and at most one waiting, as a PC's speaker sounds them: the rest are
// dropped, so that a burst (a long paste) sounds as single beeps, never louder than one, and
// stops one beep after it.
EM_JS(void, stundenring_page_beep, (int frequency_hz, int duration_ms), {
    const page = Module.stundenringPage;
    const audio = page.audio;
    const sound = page.sound;
    if (!audio) return;
    if (sound.playing) {
        sound.waiting = true;
        return;
    }
    const play = () => {
        sound.playing = true;
        audio.resume().then(() => {
            const tone = audio.createOscillator();
            const volume = audio.createGain();
            tone.type = "square";
            tone.frequency.value = frequency_hz;
            volume.gain.value = 0.1;
            tone.connect(volume).connect(audio.destination);
            tone.onended = () => {
                tone.disconnect();
                if (sound.waiting) {
                    sound.waiting = false;
                    play();
                } else {
                    sound.playing = false;
                    audio.suspend().catch(() => {});
                }
            };
            tone.start();
            tone.stop(audio.currentTime + duration_ms / 1000);
        }).catch(() => {
            sound.playing = sound.waiting = false;
        });
    };
    play();
});

EM_JS(void, stundenring_page_pointer, (bool visible), {
    document.body.style.cursor = visible ? "default" : "none";
});

EM_JS(void, stundenring_page_full_screen, (), {
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(() => {});
    }
});

// The page of text in a hidden frame of its own, handed to the browser's print dialog. True
// when the dialog was asked for, false when this browser cannot print.
EM_ASYNC_JS(bool, stundenring_page_print, (const char* text), {
    const page = Module.stundenringPage;
    if (page.frame) page.frame.remove();  // the last page's frame, kept until now for its dialog
    const escaped = UTF8ToString(text).replace(/&/g, "&amp;").replace(/</g, "&lt;");
    const frame = document.createElement("iframe");
    frame.setAttribute("aria-hidden", "true");
    frame.style.cssText = "position:fixed;width:0;height:0;border:0;visibility:hidden";
    const loaded = new Promise(resolve => { frame.onload = resolve; });
    frame.srcdoc = "<!DOCTYPE html><meta charset=\"utf-8\"><title>STUNDENRING</title>" +
                   "<pre style=\"font:10pt monospace\">" + escaped + "</pre>";
    document.body.appendChild(frame);
    page.frame = frame;
    await loaded;
    const view = frame.contentWindow;
    if (!view || typeof view.print !== "function") return false;
    try {
        view.focus();
        view.print();
    } catch (error) {
        return false;
    }
    window.focus();
    return true;
});

// The screen's text for the page's text layer, as JSON.
EM_JS(void, stundenring_page_screen_text, (const char* json), {
    if (typeof stundenring !== "undefined" && stundenring.screenText)
        stundenring.screenText(UTF8ToString(json));
});

EM_JS(void, stundenring_page_end, (int line_height), {
    const end = Module.stundenringPage.end;
    end.style.height = end.style.lineHeight = line_height + "px";
    end.style.display = "block";
    document.body.style.cursor = "default";
    if (typeof stundenring !== "undefined") stundenring.end();
});

WebMachine* page_machine = nullptr;  // the one the page's copy control asks

}  // namespace

WebMachine::WebMachine(std::unique_ptr<const TimeZone> clock_zone)
    : clock_zone_(std::move(clock_zone)) {
    stundenring_page_open();
    page_machine = this;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key_down);
    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_mouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_mouse);
    emscripten_set_visibilitychange_callback(this, true, on_visibility);
    place_canvas();
}

WebMachine::~WebMachine() {
    page_machine = nullptr;
    emscripten_html5_remove_all_event_listeners();
    if (frame_request_ != 0) emscripten_cancel_animation_frame(frame_request_);
}

bool WebMachine::show_mode(const Framebuffer& screen) {
    screen_ = &screen;
    request_frame();  // a new mode shows at the next frame, as on the PC
    return true;
}

std::int64_t WebMachine::monotonic_ns() {
    return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

LocalDateTime WebMachine::local_time() {
    const double utc_ms = page_utc_ms(monotonic_ns());
    const auto utc_seconds = static_cast<std::int64_t>(std::floor(utc_ms / 1000));
    const std::int32_t offset = clock_zone_->utc_offset_seconds(utc_seconds);
    const std::time_t wall = utc_seconds + offset;
    std::tm local{};
    gmtime_r(&wall, &local);
    const double second_ms = utc_ms - static_cast<double>(utc_seconds) * 1000;
    const auto hundredths = static_cast<int>(second_ms / 10);
    return LocalDateTime{
        CalendarDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900},
        TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, std::min(hundredths, 99)},
        offset,
        std::min(static_cast<std::int32_t>(second_ms * 1e6), std::int32_t{999'999'999}),
    };
}

void WebMachine::wait(std::int64_t deadline_ns, InputSink& input) {
    if (stundenring_page_take_resize()) place_canvas();
    if (screen_ != nullptr && image_.may_differ(*screen_)) request_frame();
    take_paste();
    if (events_.empty() && !break_requested_) {
        const std::int64_t remaining_ns = deadline_ns - monotonic_ns();
        // Rounded up: a wait that ended a little early would be asked for again at once.
        if (remaining_ns > 0)
            stundenring_page_sleep(
                std::min(std::ceil(static_cast<double>(remaining_ns) / 1e6), longest_wait_ms));
        if (stundenring_page_take_resize()) place_canvas();
        take_paste();
    }
    tell_clock_step(input);
    // A break is no key: it is the program's at once, whatever waits before it, as Ctrl+Break
    // was on a PC.
    if (std::exchange(break_requested_, false)) input.break_request();
    // Everything that came since the last wait, in order; the console keeps what the program
    // does not take now, so that a paste arrives whole.
    input.arrived(events_);
    events_.clear();
}

void WebMachine::tell_clock_step(InputSink& input) {
    // A browser tells no page that its clock was set: a set shows as the clock moving against
    // the monotonic one. A page shown again may have slept with the machine or been held back,
    // which the console is told as a set too; it costs a pass's wake-up at most.
    const std::int64_t now_ns = monotonic_ns();
    const double offset_ms = page_utc_ms(now_ns) - static_cast<double>(now_ns) / 1e6;
    const bool moved = std::abs(offset_ms - clock_offset_ms_) > clock_step_doubt_ms;
    clock_offset_ms_ = offset_ms;
    if (std::exchange(shown_again_, false) || moved) input.clock_step();
}

void WebMachine::queue(const InputEvent& event) {
    take_paste();  // text typed before the event comes before it
    events_.push_back(event);
    stundenring_page_wake();
}

void WebMachine::take_paste() {
    char* const pasted = stundenring_page_take_paste();
    if (pasted == nullptr) return;
    std::string keys = paste_keys(pasted);
    std::free(pasted);
    // However long, it is one event: a paste is never cut short.
    if (!keys.empty()) events_.push_back({InputEvent::typed, 0, 0, 0, 0, false, std::move(keys)});
}

EM_BOOL WebMachine::on_key_down(int, const EmscriptenKeyboardEvent* event, void* data) {
    auto& machine = *static_cast<WebMachine*>(data);
    stundenring_page_allow_sound();  // a key is a gesture
    if (machine.ended_) return EM_FALSE;
    const KeyAction action = translate_key_down(
        event->key, event->code, Modifiers{event->ctrlKey != 0, event->altKey != 0,
                                           event->metaKey != 0, event->shiftKey != 0});
    switch (action.kind) {
        case KeyAction::key:
            machine.queue({InputEvent::key, action.character, action.scan_code});
            break;
        case KeyAction::break_request:
            machine.break_requested_ = true;
            stundenring_page_wake();
            break;
        case KeyAction::toggle_full_screen:
            if (event->repeat == 0) stundenring_page_full_screen();
            break;
        case KeyAction::pass:
        case KeyAction::ignore:
            break;
    }
    return action.taken() ? EM_TRUE : EM_FALSE;
}

EM_BOOL WebMachine::on_mouse(int type, const EmscriptenMouseEvent* event, void* data) {
    auto& machine = *static_cast<WebMachine*>(data);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) stundenring_page_allow_sound();
    if (machine.screen_ == nullptr || machine.ended_) return EM_FALSE;
    if (type != EMSCRIPTEN_EVENT_MOUSEMOVE && event->button != 0) return EM_FALSE;
    const bool release = type == EMSCRIPTEN_EVENT_MOUSEUP;
    const bool left_button = type == EMSCRIPTEN_EVENT_MOUSEDOWN ||
                             (type == EMSCRIPTEN_EVENT_MOUSEMOVE && (event->buttons & 1) != 0);
    // Positions in the black bars are outside the picture; a release takes the nearest pixel,
    // so that no button stays held.
    const double ratio = emscripten_get_device_pixel_ratio();
    const auto pixel = window::framebuffer_point(
        {static_cast<int>(event->clientX * ratio), static_cast<int>(event->clientY * ratio)},
        machine.picture().rect, machine.screen_->height, release);
    if (pixel) machine.queue({InputEvent::mouse, 0, 0, pixel->x, pixel->y, left_button});
    return EM_FALSE;
}

EM_BOOL WebMachine::on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* data) {
    // Back from a hidden tab, whose timers the browser slowed down: the program's sleep ends
    // now, so that the overview shows the right time at once. Its pauses count from the tick
    // it reads after waking, so no passes are made up for.
    if (event->hidden == 0) {
        auto& machine = *static_cast<WebMachine*>(data);
        machine.shown_again_ = true;
        machine.request_frame();
        stundenring_page_wake();
    }
    return EM_FALSE;
}

void WebMachine::request_frame() {
    if (frame_request_ == 0) frame_request_ = emscripten_request_animation_frame(on_frame, this);
}

EM_BOOL WebMachine::on_frame(double, void* data) {
    auto& machine = *static_cast<WebMachine*>(data);
    machine.frame_request_ = 0;
    machine.present();
    return EM_FALSE;
}

void WebMachine::present() {
    if (screen_ == nullptr) return;
    if (canvas_height_ != screen_->height) {
        canvas_height_ = screen_->height;
        stundenring_page_canvas_height(canvas_height_);
        image_.forget();
        place_canvas();
    }
    if (const auto changed = image_.update(*screen_))
        stundenring_page_put(image_.rgba(), image_.height(), changed->x, changed->y,
                             changed->width, changed->height);
    tell_screen_text();
}

void WebMachine::tell_screen_text() {
    if (screen_->generation == text_generation_) return;
    text_generation_ = screen_->generation;
    // Read only when more than the header's seconds changed: the clock ticking costs a
    // fingerprint of the cells, not a reading.
    const std::uint64_t fingerprint = screen_text_fingerprint(*screen_);
    if (fingerprint == text_fingerprint_) return;
    text_fingerprint_ = fingerprint;
    if (shows_overview(*screen_)) overview_copy_ = overview_copy(*screen_);
    std::string json = screen_text_json(read_screen_text(*screen_));
    if (json == told_text_) return;
    told_text_ = std::move(json);
    stundenring_page_screen_text(told_text_.c_str());
}

const std::string& WebMachine::overview_copy_now() {
    if (screen_ != nullptr && shows_overview(*screen_)) overview_copy_ = overview_copy(*screen_);
    return overview_copy_;
}

// The overview as text when the page's copy control asks, with the header's second of now.
extern "C" EMSCRIPTEN_KEEPALIVE const char* stundenring_page_overview_copy() {
    return page_machine != nullptr ? page_machine->overview_copy_now().c_str() : "";
}

PagePicture WebMachine::picture() const {
    int area[2] = {0, 0};
    stundenring_page_area(area);
    if (ended_)
        area[1] = std::max(
            0, area[1] - static_cast<int>(end_line_height * emscripten_get_device_pixel_ratio()));
    return page_picture({area[0], area[1]}, screen_ != nullptr ? screen_->height : 480);
}

void WebMachine::place_canvas() {
    const PagePicture shown = picture();
    stundenring_page_place(shown.rect.x, shown.rect.y, shown.rect.width, shown.rect.height,
                           shown.smooth);
}

void WebMachine::beep() {
    stundenring_page_beep(beep_hz, beep_ms);
}

void WebMachine::show_pointer(bool visible) {
    stundenring_page_pointer(visible);
}

bool WebMachine::print(std::string_view page, std::string& failure, InputSink&) {
    if (stundenring_page_print(std::string(page).c_str())) return true;
    failure = cannot_print_reason;
    return false;
}

void WebMachine::finish() {
    ended_ = true;
    present();
    stundenring_page_end(end_line_height);
    place_canvas();
}

}  // namespace stundenring::web
