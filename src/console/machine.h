// The small interface between the console and the machine it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/clock_text.h"
#include "console/framebuffer.h"

namespace stundenring {

// One reading of the system clock. With the offset, the date and time also fix the instant.
struct LocalDateTime {
    CalendarDate date;
    TimeOfDay time;
    int utc_offset_seconds = 0;  // how far the local time is ahead of UTC (east positive)
    // How far into its second the clock was, as finely as it reads (hundredths are this cut),
    // so that the start of the next second can be placed.
    std::int32_t second_ns = 0;
    // Readings are equal when they read the same to the hundredth, as the program shows them.
    bool operator==(const LocalDateTime& other) const {
        return date == other.date && time == other.time &&
               utc_offset_seconds == other.utc_offset_seconds;
    }
};

// One thing the user did, as a machine hands it over in the order it arrived.
struct InputEvent {
    // typed: text pasted or typed by a soft keyboard, as CP437 characters; it arrives whole.
    enum Kind : std::uint8_t { key, typed, mouse, break_request } kind = key;
    std::uint8_t character = 0;  // key: as InputSink::key takes it
    std::uint8_t scan_code = 0;
    int x = 0;  // mouse: as InputSink::mouse takes it
    int y = 0;
    bool left_button = false;
    std::string keys = {};
};

// Where a machine delivers what the user does; the console keeps it.
class InputSink {
public:
    // What arrived from the system since the last look, in order. The console applies the
    // limits: what the program does not take in this wait stays queued with the console, in
    // order (keys beyond the keyboard's room, so that a paste into a program that reads arrives
    // whole); a sink without a queue of its own takes each at once.
    virtual void arrived(std::span<const InputEvent> events) {
        for (const InputEvent& event : events) {
            switch (event.kind) {
                case InputEvent::key:
                    key(event.character, event.scan_code);
                    break;
                case InputEvent::typed:
                    for (const char character : event.keys)
                        key(static_cast<std::uint8_t>(character), 0);
                    break;
                case InputEvent::mouse:
                    mouse(event.x, event.y, event.left_button);
                    break;
                case InputEvent::break_request:
                    break_request();
                    break;
            }
        }
    }
    // A key pressed now: its CP437 character, or character 0 and the PC scan code of a key
    // without one. It goes into the keyboard buffer, or is lost with a beep when that is full.
    virtual void key(std::uint8_t character, std::uint8_t scan_code) = 0;
    // How many more keys the program takes in this wait before the console queues them. A
    // machine that cannot put back what it read from the system (a terminal's bytes, each one
    // key at most) reads no more than that, so that what is not taken waits in the system. While
    // the keyboard buffer has room this is that room; once it is full the program is not
    // reading, and keys typed then are lost with a beep as on a PC rather than piling up behind
    // it, a bounded number at a time.
    virtual std::size_t key_room() const = 0;
    // Ctrl+Break: sets the break flag, does not end the program.
    virtual void break_request() = 0;
    // Where the pointer is, in framebuffer pixels, and whether its left button is down.
    virtual void mouse(int x, int y, bool left_button) = 0;
    // The user or the system ended the program (a window closed, a terminal gone, SIGTERM):
    // it ends at once with this exit status.
    virtual void end_request(int exit_status) = 0;
    // The system clock was set (by anyone): what was foreseen from an earlier reading no
    // longer holds.
    virtual void clock_step() {}
    // The program stood still from stopped_ns (on the monotonic clock) until now: it was stopped
    // (Ctrl+Z, SIGSTOP) and has been continued. A machine that cannot tell when the stop began
    // says nothing.
    virtual void continued([[maybe_unused]] std::int64_t stopped_ns) {}

protected:
    ~InputSink() = default;
};

// A display frame: the console lets the picture show for this long, and a machine presents at
// most once in it.
inline constexpr std::int64_t frame_ns = 1'000'000'000 / 60;

// Whether a wait should present first: something changed and either a frame has passed since
// the last present or the wait is longer than a frame, so that the change would otherwise show
// late. Every machine that presents from its waits keeps this rule.
constexpr bool present_due(bool changed, std::int64_t now_ns, std::int64_t last_present_ns,
                           std::int64_t deadline_ns) {
    return changed && (now_ns - last_present_ns >= frame_ns || deadline_ns - now_ns > frame_ns);
}

// The PC speaker's beep, which every machine sounds as a square wave of this pitch and length.
inline constexpr int beep_hz = 800;
inline constexpr int beep_ms = 100;

class Machine {
public:
    virtual ~Machine() = default;

    // The console has switched `screen` to a new mode; `screen` stays valid for the machine's
    // life. False when the machine cannot show that mode.
    virtual bool show_mode(const Framebuffer& screen) = 0;
    // Presents what changed when present_due says so, then sleeps until the monotonic clock
    // reaches deadline_ns or until input arrives, which goes to `input`. May return early for
    // any reason.
    // A deadline already reached asks only for what has arrived, without sleeping: all the
    // input that waits in the system's queue (keys as far as key_room allows), and what the
    // machine has begun to read is settled then (an Esc with nothing after it is Esc), so that
    // nothing typed before this wait acts after it.
    virtual void wait(std::int64_t deadline_ns, InputSink& input) = 0;

    virtual std::int64_t monotonic_ns() = 0;
    virtual LocalDateTime local_time() = 0;
    // Set the system clock (values are valid ones); false and a short reason (CP437) when the
    // system refused. Asking may take long (a password dialog of the desktop): meanwhile the
    // machine keeps watching its events, as print does, and an end request goes to `input`.
    virtual bool set_time_of_day(const TimeOfDay& time, std::string& refusal,
                                 InputSink& input) = 0;
    virtual bool set_date(const CalendarDate& date, std::string& refusal, InputSink& input) = 0;

    // One beep of beep_hz for beep_ms, or nothing where the machine has no sound.
    virtual void beep() = 0;
    // The pointer is shown only while an alert box waits for it.
    virtual void show_pointer(bool visible) = 0;
    // Hands a page of UTF-8 text to the printer; false and a short reason when it failed.
    // Meanwhile the machine keeps watching its events: an end request goes to `input`, and
    // printing then stops at once.
    virtual bool print(std::string_view page, std::string& failure, InputSink& input) = 0;
};

}  // namespace stundenring
