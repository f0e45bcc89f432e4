// The machine of the tests: virtual time that moves only while the program waits, a settable
// wall clock, scripted keys, and a screen reader over the framebuffer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"

namespace stundenring {

class VirtualMachine final : public Machine {
public:
    // Thrown from wait() once shut_down() was called, to unwind a program parked in it.
    struct Shutdown {};

    VirtualMachine();

    // Machine
    bool show_mode(const Framebuffer& screen) override;
    void wait(std::int64_t deadline_ns, InputSink& input) override;
    std::int64_t monotonic_ns() override;
    LocalDateTime local_time() override;
    bool set_time_of_day(const TimeOfDay& time, std::string& refusal, InputSink& input) override;
    bool set_date(const CalendarDate& date, std::string& refusal, InputSink& input) override;
    void beep() override;
    void show_pointer(bool visible) override;
    bool print(std::string_view page, std::string& failure, InputSink& input) override;

    // Test side. The wall clock runs on with virtual time from the value set; its zone keeps
    // the value's offset from UTC all year. A program already waiting is told of the step.
    void set_wall_clock(const LocalDateTime& wall);
    // Moves the wall clock on (or back) by the duration, as a set of the system clock does.
    void step_wall_clock(std::int64_t by_ns);
    // Input is due at once, or after a delay of virtual time; it reaches the program at
    // its first wait from then on.
    void type_key(std::uint8_t character, std::uint8_t scan_code = 0);
    void type_key_later(std::int64_t delay_ns, std::uint8_t character, std::uint8_t scan_code = 0);
    void type_text(std::string_view cp437);
    void request_break();
    // A press and release of the left button at a framebuffer pixel.
    void click_later(std::int64_t delay_ns, int x, int y);
    void click(int x, int y) { click_later(0, x, y); }
    void move_mouse_later(std::int64_t delay_ns, int x, int y, bool left_button);
    // The user closes the window.
    void request_end(int exit_status = 0);
    // The next print fails with this reason; an empty reason lets prints succeed again.
    void fail_prints(std::string reason) { print_failure_ = std::move(reason); }
    // From now on the system refuses to set the date, the time of day, with these reasons; an
    // empty reason lets those sets succeed again.
    void refuse_clock_sets(std::string date_reason, std::string time_reason) {
        date_refusal_ = std::move(date_reason);
        time_refusal_ = std::move(time_reason);
    }
    // Prints go to this printer instead of being recorded (a real one, in the print tests).
    using Printer = bool (*)(std::string_view page, std::string& failure);
    void use_printer(Printer printer) { printer_ = printer; }
    void refuse_graphics_modes() { graphics_modes_ = false; }
    // Moves virtual time by hand, for tests that call the console themselves.
    void advance_ns(std::int64_t duration_ns);
    // The program stands still for the duration, as one stopped (Ctrl+Z, SIGSTOP) and then
    // continued does: virtual time moves on without it, and the wait it is parked in returns
    // and tells it when it stopped.
    void stop_program_for(std::int64_t duration_ns);
    // The action runs inside the program's wait once virtual time is due to pass
    // now + delay_ns: when the program has done all it does up to that instant, where a test
    // in lockstep that ran to it acts. So a test drives a program that runs on the test's own thread.
    // Actions due at the same instant run in the order given; one may shut_down() the program.
    void act_later(std::int64_t delay_ns, std::function<void()> action);

    std::int64_t now_ns() const;
    int beep_count() const;
    // How many times the program has waited: how often a real machine would wake it.
    int wait_count() const;
    bool pointer_visible() const { return pointer_visible_; }
    const std::vector<std::string>& printed_pages() const { return printed_pages_; }
    // Every date and time the program set, in order.
    const std::vector<LocalDateTime>& clock_sets() const { return clock_sets_; }

    // From now on the program's wait throws Shutdown, also the wait an action runs in.
    void shut_down() { shutting_down_ = true; }

    // Screen reader: what the last shown mode's framebuffer holds, cell by cell, as the
    // framebuffer reads it (Framebuffer::read_cell); column and row from 1.
    const Framebuffer& screen() const;
    Cell cell(int column, int row) const;
    // `length` bytes from (column, row); a cell holding no glyph reads as byte 0.
    std::string text(int column, int row, int length) const;
    // The whole row without its trailing blanks.
    std::string row_text(int row) const;
    // The one foreground colour of the non-blank cells in the range, or -1 if they differ.
    int foreground(int column, int row, int length) const;
    bool write_png(const std::string& path) const;

private:
    struct Input {
        enum Kind { key, mouse, break_request, end_request } kind;
        int a = 0, b = 0, c = 0;  // character and scan code; x, y and button; exit status
        std::int64_t due_ns = 0;
    };
    struct Action {
        std::int64_t due_ns = 0;
        std::function<void()> run;
    };
    void schedule(std::int64_t delay_ns, Input event);
    void note_clock_step();
    static void deliver(const Input& event, InputSink& input);
    std::int64_t now_ns_ = 1'000'000'000;
    bool shutting_down_ = false;

    std::int64_t wall_offset_ns_ = 0;  // wall clock = virtual time + offset, in ns since 1970
    int utc_offset_seconds_ = 0;       // of the wall clock's local time
    bool clock_stepped_ = false;       // set since the program's last wait
    bool continued_ = false;           // after a stop, until the program's wait returns
    std::int64_t stopped_at_ns_ = 0;   // when that stop began
    std::deque<Input> pending_;
    std::deque<Action> actions_;  // in order of time, as pending_
    int beeps_ = 0;
    int waits_ = 0;
    bool graphics_modes_ = true;
    std::vector<LocalDateTime> clock_sets_;
    bool pointer_visible_ = false;
    std::vector<std::string> printed_pages_;
    std::string print_failure_;
    std::string date_refusal_;
    std::string time_refusal_;
    Printer printer_ = nullptr;

    const Framebuffer* screen_ = nullptr;
};

}  // namespace stundenring
