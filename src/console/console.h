// The console layer: the program's only way to the screen, the keyboard, the timer and the clock.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/alert_box.h"
#include "console/framebuffer.h"
#include "console/input_queue.h"
#include "console/machine.h"

namespace stundenring {

enum class LineEnd : bool { no, yes };

// The print position: a pixel column (a multiple of 8) and a text row counted from 1.
struct PrintPosition {
    int x = 0;
    int row = 1;
    bool operator==(const PrintPosition&) const = default;
};

// A display that does not enter a requested graphics mode stops the program with this error.
struct RuntimeError {
    int number;
};
inline constexpr int error_no_graphics_mode = 61;
std::string runtime_error_message(int number);

// Thrown out of any wait when the machine reports that the program must end now (a closed
// window, a vanished terminal); the program's entry point catches it and exits with the status.
struct ProgramEnd {
    int exit_status;
};

// The alert box's icon for a failure.
inline constexpr int alert_stop_icon = 3;

// Coordinates reach the console as 16-bit whole numbers; doubles are cut towards zero.
std::int16_t coordinate(double value);

// The timer ticks 18.2065 times a second from the console's start; these two agree exactly:
// ticks_elapsed(tick_start_ns(t)) == t.
std::int64_t ticks_elapsed(std::int64_t elapsed_ns);
std::int64_t tick_start_ns(std::int64_t tick);

class Console final : private InputSink {
public:
    explicit Console(Machine& machine);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Screen and text output.
    void set_screen_mode(int mode);
    void clear_screen();
    void set_color(int index);
    void print_at(int column, int row, std::initializer_list<std::string_view> texts,
                  LineEnd line_end = LineEnd::no);
    void draw_circle(int x, int y, int radius);
    void draw_line(int x1, int y1, int x2, int y2);
    PrintPosition print_position() const { return position_; }
    void set_print_position(PrintPosition position);
    // One byte at the print position with foreground and background exchanged (the cursor).
    void print_exchanged(std::uint8_t byte);
    // Where the user's attention is now (column and row from 1, as print_at takes them); the
    // line input and the alert box move it themselves.
    void set_attention(int column, int row);

    // Keyboard, line input and alert box.
    std::string poll_key();
    // Edits one line from the print position until Return; the caller printed the prompt.
    void input_line(std::string& variable);
    // A modal box of text lines ("|" between them) and buttons; the number of the chosen
    // button from 1, or 0 (Esc, or a box too big to show).
    int alert_box(int icon, std::string_view text, int default_button, std::string_view buttons);
    // True while the Insert toggle puts the line input in overwrite mode.
    bool overwrite_mode() const { return insert_toggle_; }

    // Clock, timer and pauses.
    // One reading of the clock as it is: the local date and time and their offset from UTC.
    LocalDateTime clock_reading();
    std::string clock_time();
    std::string clock_date();
    // Set the clock when the text gives a valid time or date. The reason the system refused
    // it (CP437), or empty: set, or nothing to set.
    std::string set_clock_time(std::string_view text);
    std::string set_clock_date(std::string_view text);
    std::int64_t tick_count();
    bool break_flag() const { return break_flag_; }
    // A reading of the clock and the console's time of it, in ns from its first tick.
    struct TimedReading {
        LocalDateTime wall;
        std::int64_t at_ns = 0;
    };
    TimedReading timed_reading();
    // How far the start of the clock's next second, foreseen from one reading, may be off: the
    // clock's resolution (a browser's is a millisecond), the rate an adjusting clock may be
    // slewed at (500 ppm) over the second of a sleep, and the time between the two clocks' reads.
    static constexpr std::int64_t reading_doubt_ns = 2'000'000;

    // Pauses, sleeps and frames: each says until when, and waits through wait_until.
    // At least `ticks` timer ticks: until the tick count has grown by ticks + 1; none while the
    // break flag is set.
    void pause_ticks(int ticks);
    // Sleeps through passes of a cycle that end every `step` ticks from tick `from`: until tick
    // `until`. A key (when `keys_end`) or a step of the system clock ends it at the next pass
    // end, where the cycle takes note of it; a break ends it at once, and so does a stop that
    // outlasted the pass it came in. The tick of the pass end reached (for a break or a stop, of
    // the pass it came in).
    std::int64_t sleep_through_passes(std::int64_t from, int step, std::int64_t until,
                                      bool keys_end);
    // Whether a cycle may sleep through passes that change nothing; on by default, off to
    // show that sleeping changes nothing.
    bool sleeps_through_quiet_passes() const { return sleeps_through_quiet_passes_; }
    void set_sleeps_through_quiet_passes(bool on) { sleeps_through_quiet_passes_ = on; }
    bool key_waiting() const { return !keyboard_.empty(); }
    // Lets the display show the picture so far, for one display frame (frame_ns).
    void present_frame();

    // Printer.
    bool print_page(std::string_view page, std::string& failure);

    const Framebuffer& screen() const { return screen_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }

    static constexpr std::size_t keyboard_capacity = 64;

private:
    struct Key {
        std::uint8_t character;
        std::uint8_t scan_code;
    };
    struct Press {
        int x, y;
    };
    // Pixels and the cells they make up, of an area of whole cells.
    struct SavedArea {
        PixelRect area;
        std::vector<std::uint8_t> pixels;
        std::vector<Cell> cells;
    };

    // Blocks until a key waits, then takes it.
    Key read_key();
    // Drops every key typed so far, also those still waiting in the machine.
    void discard_typed_keys();
    void draw_field(PrintPosition& start, const std::string& line, std::size_t cursor,
                    bool with_cursor, std::size_t& drawn_cells);
    void wait_for_mouse_release();
    SavedArea save_area(const PixelRect& area) const;
    void restore_area(const SavedArea& saved);
    void draw_alert(const AlertContent& content, const AlertGeometry& box);
    void draw_alert_buttons(const AlertContent& content, const AlertGeometry& box, int selected);
    // The alert box's modal loop: clicks and keys until one answers.
    int alert_answer(const AlertContent& content, const AlertGeometry& box, int default_button);
    void fill_rect(int x, int y, int width, int height, std::uint8_t colour);
    void draw_bevel(int x, int y, int width, int height, int thickness);
    void draw_icon(int icon, int x, int y);
    void paint_text(int x, int row, std::string_view text, std::uint8_t foreground,
                    std::uint8_t background);

    void arrived(std::span<const InputEvent> events) override;
    void key(std::uint8_t character, std::uint8_t scan_code) override;
    std::size_t key_room() const override { return input_queue_.key_room(); }
    // Hands on what waits in the input queue, as far as the wait's limits allow.
    void take_queued_input();
    void break_request() override;
    void mouse(int x, int y, bool left_button) override;
    void end_request(int exit_status) override;
    void clock_step() override;
    void continued(std::int64_t stopped_ns) override;

    // The console's one wait: hands idle time to the machine until deadline_ns or until input
    // arrives (a key, a click, a break, a step of the clock), whichever comes first; the
    // machine may also return earlier. A deadline already passed takes only what has arrived.
    // Ends the program if asked. Every pause, poll, frame and wait for input comes here, its
    // caller saying until when nothing it shows can change.
    void wait_until(std::int64_t deadline_ns);
    // A wait for input alone (a key, a click, a released button): nothing else on such a
    // screen changes, so it sleeps until input wakes it, a second at a time.
    void wait_for_input();
    // Idles before a key poll unless a wait has just delivered what arrived (the main cycle's
    // pause), so the poll then costs no call of its own and the clock is read when it would
    // have been.
    void wait_before_poll();
    // Until when a key poll that follows no wait idles: in a loop that only polls, 40 ms after
    // a break, else until the clock's next second begins; not at all after a key.
    std::int64_t poll_idle_deadline_ns();

    void print_bytes(std::string_view text);
    void paint_cell(std::uint8_t byte, std::uint8_t foreground, std::uint8_t background);
    // Notes where pixels or cells changed, for the next publish_changes().
    void mark_changed(const PixelRect& area);
    // The same for pixels a drawing changed: the cells they lie in hold no glyph any more.
    void mark_drawn(const PixelRect& area);
    // Publishes where pixels really changed since the last call as the framebuffer's next
    // generation, so a row reprinted with the same text costs the machines nothing and a
    // changed one costs them only its cells.
    void publish_changes();
    void attend(CellPlace place);
    void advance_row();
    void scroll_up();
    void plot(int x, int y);
    int last_row() const { return screen_.rows(); }

    Machine& machine_;
    Framebuffer screen_;
    std::uint8_t foreground_ = 15;
    std::uint8_t background_ = 0;
    PrintPosition position_;
    std::deque<Key> keyboard_;
    InputQueue input_queue_;  // what machines handed over beyond a wait's limits
    bool break_flag_ = false;
    std::optional<int> end_status_;
    int mouse_x_ = 0;
    int mouse_y_ = 0;
    bool mouse_button_ = false;
    std::deque<Press> presses_;
    bool insert_toggle_ = false;
    std::uint64_t scroll_count_ = 0;
    PixelRect changed_;                       // what changed since the last publish_changes()
    bool waited_since_poll_ = false;          // a pause, a read or a frame since the last poll_key
    bool last_poll_empty_ = false;            // the last poll_key found no key
    bool clock_stepped_ = false;              // since the current sleep through passes began
    std::optional<std::int64_t> stopped_ns_;  // when a stop in that sleep began (console ns)
    bool sleeps_through_quiet_passes_ = true;
    std::int64_t tick_origin_ns_;
};

}  // namespace stundenring
