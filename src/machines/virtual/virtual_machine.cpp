// Virtual time, the wall clock, scripted input and the screen reader of the test machine.
#include "machines/virtual/virtual_machine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <iterator>
#include <limits>
#include <utility>

#include "machines/virtual/png_writer.h"

namespace stundenring {

namespace {

using namespace std::chrono;

// Counts the wall time as if it were UTC. The offset from UTC is kept apart in
// utc_offset_seconds_, and second_ns is not read: the fraction comes from the hundredths alone, 25
// of them giving 250 ms.
std::int64_t wall_ns(const LocalDateTime& wall) {
    const sys_time<nanoseconds> instant = calendar_day(wall.date) + hours{wall.time.hour} +
                                          minutes{wall.time.minute} + seconds{wall.time.second} +
                                          milliseconds{wall.time.hundredths * 10};
    return instant.time_since_epoch().count();
}

// The inverse of wall_ns. Rounding the day down, not towards zero, keeps in_day non-negative
// before 1970 too. For 12:34:56.78, centis is 4529678: divided by 360000 it gives 12, by 6000 it
// gives 754 and so minute 34, by 100 it gives 45296 and so second 56, and the remainder is 78.
LocalDateTime civil(std::int64_t ns) {
    const sys_time<nanoseconds> instant{nanoseconds{ns}};
    const sys_days day = floor<days>(instant);
    const std::int64_t in_day = (instant - day).count();
    const std::int64_t centis = in_day / 10'000'000;
    return LocalDateTime{
        calendar_date(day),
        TimeOfDay{int(centis / 360000), int(centis / 6000 % 60), int(centis / 100 % 60),
                  int(centis % 100)},
        0,
        static_cast<std::int32_t>(in_day % 1'000'000'000),
    };
}

// Kept in order of time; those due at the same time keep the order they were given.
template <typename Due>
void insert_in_time_order(std::deque<Due>& queue, Due item) {
    // Searches from the back and stops at an equal time, so a new item due at 5 goes between 5 and
    // 8 in the queue 3, 5, 8.
    auto place = queue.end();
    while (place != queue.begin() && std::prev(place)->due_ns > item.due_ns)
        --place;
    queue.insert(place, std::move(item));
}

}  // namespace

VirtualMachine::VirtualMachine() {
    set_wall_clock(LocalDateTime{CalendarDate{1, 1, 2000}, TimeOfDay{}});
}

bool VirtualMachine::show_mode(const Framebuffer& screen) {
    // Only the address is kept, so the framebuffer must outlive its use by the screen reader,
    // which sees later drawing without another call. It is kept even when the mode is refused.
    screen_ = &screen;
    return graphics_modes_ || screen.mode == VideoMode::text_80x25;
}

// Each pass either ends the wait or moves towards the next event. With a deadline of 100, an input
// due at 80 and an action due at 50, time goes to 50 and the action runs, then time goes to 80,
// the input is delivered and the wait returns there.
void VirtualMachine::wait(std::int64_t deadline_ns, InputSink& input) {
    ++waits_;
    const auto due = [&] { return !pending_.empty() && pending_.front().due_ns <= now_ns_; };
    while (true) {
        // Tested on every pass, so an action that calls shut_down() ends the very wait it runs in.
        if (shutting_down_) throw Shutdown{};
        if (due() || clock_stepped_ || continued_) {
            // The due inputs leave the queue before the first is delivered, so whatever a callback
            // schedules stays for a later wait.
            std::vector<Input> inputs;
            while (due()) {
                inputs.push_back(pending_.front());
                pending_.pop_front();
            }
            // Both flags are cleared before the sink is called; a clock step made inside a
            // callback is therefore kept for the next wait.
            const bool stepped = std::exchange(clock_stepped_, false);
            const bool continued = std::exchange(continued_, false);
            if (stepped) input.clock_step();
            if (continued) input.continued(stopped_at_ns_);
            for (const Input& event : inputs)
                deliver(event, input);
            return;
        }
        // Comes after the delivery above, so a wait whose deadline has already passed still hands
        // over what is due.
        if (deadline_ns <= now_ns_) return;
        const std::int64_t next_input =
            pending_.empty() ? std::numeric_limits<std::int64_t>::max() : pending_.front().due_ns;
        const std::int64_t target = std::min(deadline_ns, next_input);
        // Strictly earlier only: an action due exactly at the deadline or with the next input
        // stays queued until a later wait is about to pass that instant.
        if (!actions_.empty() && actions_.front().due_ns < target) {
            // An action can be overdue after advance_ns or stop_program_for; time must not run
            // back to it.
            now_ns_ = std::max(now_ns_, actions_.front().due_ns);
            // Taken out of the queue before it runs, because the action may itself call act_later
            // and change the queue.
            const std::function<void()> action = std::move(actions_.front().run);
            actions_.pop_front();
            action();
            // The action may have added input, moved time or shut the program down, so everything
            // is worked out afresh.
            continue;
        }
        now_ns_ = target;
    }
}

void VirtualMachine::deliver(const Input& event, InputSink& input) {
    switch (event.kind) {
        case Input::key:
            input.key(static_cast<std::uint8_t>(event.a), static_cast<std::uint8_t>(event.b));
            break;
        case Input::mouse:
            input.mouse(event.a, event.b, event.c != 0);
            break;
        case Input::break_request:
            input.break_request();
            break;
        case Input::end_request:
            input.end_request(event.a);
            break;
    }
}

void VirtualMachine::schedule(std::int64_t delay_ns, Input event) {
    event.due_ns = now_ns_ + delay_ns;
    insert_in_time_order(pending_, event);
}

void VirtualMachine::act_later(std::int64_t delay_ns, std::function<void()> action) {
    insert_in_time_order(actions_, Action{now_ns_ + delay_ns, std::move(action)});
}

std::int64_t VirtualMachine::monotonic_ns() {
    return now_ns();
}

std::int64_t VirtualMachine::now_ns() const {
    return now_ns_;
}

LocalDateTime VirtualMachine::local_time() {
    LocalDateTime reading = civil(now_ns_ + wall_offset_ns_);
    reading.utc_offset_seconds = utc_offset_seconds_;
    return reading;
}

void VirtualMachine::set_wall_clock(const LocalDateTime& wall) {
    // Virtual time is left alone; only the distance to it changes, so pending deadlines and inputs
    // keep their instants.
    wall_offset_ns_ = wall_ns(wall) - now_ns_;
    utc_offset_seconds_ = wall.utc_offset_seconds;
    // A program that has begun to wait hears of it, as from a real system clock; the clock
    // a test starts with is no step.
    note_clock_step();
}

void VirtualMachine::step_wall_clock(std::int64_t by_ns) {
    wall_offset_ns_ += by_ns;
    note_clock_step();
}

void VirtualMachine::note_clock_step() {
    if (waits_ > 0) clock_stepped_ = true;
}

bool VirtualMachine::set_time_of_day(const TimeOfDay& time, std::string& refusal, InputSink&) {
    if (!time_refusal_.empty()) {
        refusal = time_refusal_;
        return false;
    }
    LocalDateTime wall = local_time();
    wall.time = time;
    // Keeps the recorded value consistent with its hundredths: 25 become 250000000 ns.
    wall.second_ns = time.hundredths * 10'000'000;
    set_wall_clock(wall);
    clock_sets_.push_back(wall);
    return true;
}

bool VirtualMachine::set_date(const CalendarDate& date, std::string& refusal, InputSink&) {
    if (!date_refusal_.empty()) {
        refusal = date_refusal_;
        return false;
    }
    LocalDateTime wall = local_time();
    wall.date = date;
    set_wall_clock(wall);
    clock_sets_.push_back(wall);
    return true;
}

void VirtualMachine::beep() {
    ++beeps_;
}

int VirtualMachine::wait_count() const {
    return waits_;
}

int VirtualMachine::beep_count() const {
    return beeps_;
}

void VirtualMachine::type_key(std::uint8_t character, std::uint8_t scan_code) {
    type_key_later(0, character, scan_code);
}

void VirtualMachine::type_key_later(std::int64_t delay_ns, std::uint8_t character,
                                    std::uint8_t scan_code) {
    schedule(delay_ns, Input{Input::key, character, scan_code});
}

void VirtualMachine::type_text(std::string_view cp437) {
    for (const char c : cp437)
        type_key(static_cast<std::uint8_t>(c));
}

void VirtualMachine::request_break() {
    schedule(0, Input{Input::break_request});
}

void VirtualMachine::move_mouse_later(std::int64_t delay_ns, int x, int y, bool left_button) {
    schedule(delay_ns, Input{Input::mouse, x, y, left_button ? 1 : 0});
}

void VirtualMachine::click_later(std::int64_t delay_ns, int x, int y) {
    move_mouse_later(delay_ns, x, y, true);
    // Due at the same instant as the press; the queue's stable order is what keeps the release
    // second.
    move_mouse_later(delay_ns, x, y, false);
}

void VirtualMachine::request_end(int exit_status) {
    schedule(0, Input{Input::end_request, exit_status});
}

void VirtualMachine::show_pointer(bool visible) {
    pointer_visible_ = visible;
}

bool VirtualMachine::print(std::string_view page, std::string& failure, InputSink&) {
    // A printer set by use_printer takes precedence: neither the failure reason nor the page
    // record is used then.
    if (printer_ != nullptr) return printer_(page, failure);
    if (!print_failure_.empty()) {
        failure = print_failure_;
        return false;
    }
    printed_pages_.emplace_back(page);
    return true;
}

void VirtualMachine::advance_ns(std::int64_t duration_ns) {
    // Nothing is delivered or run here; what has become due is dealt with by the next wait.
    now_ns_ += duration_ns;
}

void VirtualMachine::stop_program_for(std::int64_t duration_ns) {
    // Several stops before the program's wait returns are told as one, from the first: stopped at
    // 10 for 5 and again at 15, it hears 10.
    if (!continued_) stopped_at_ns_ = now_ns_;
    now_ns_ += duration_ns;
    continued_ = true;
}

const Framebuffer& VirtualMachine::screen() const {
    assert(screen_ != nullptr && "no mode has been shown yet");
    return *screen_;
}

Cell VirtualMachine::cell(int column, int row) const {
    return screen().read_cell(column - 1, row - 1);
}

std::string VirtualMachine::text(int column, int row, int length) const {
    std::string result;
    for (int c = column; c < column + length && c <= Framebuffer::columns; ++c) {
        const Cell read = cell(c, row);
        result += static_cast<char>(read.is_glyph ? read.byte : 0);
    }
    return result;
}

std::string VirtualMachine::row_text(int row) const {
    std::string result = text(1, row, Framebuffer::columns);
    // On a wholly blank row the search gives npos, and npos + 1 wraps to 0, so the entire string
    // is erased.
    result.erase(result.find_last_not_of(' ') + 1);
    return result;
}

int VirtualMachine::foreground(int column, int row, int length) const {
    // Also the answer when the range holds nothing but blanks.
    int colour = -1;
    for (int c = column; c < column + length && c <= Framebuffer::columns; ++c) {
        const Cell read = cell(c, row);
        if (read.is_blank()) continue;  // a blank shows no foreground
        if (colour >= 0 && colour != read.foreground) return -1;
        colour = read.foreground;
    }
    return colour;
}

bool VirtualMachine::write_png(const std::string& path) const {
    // Qualified because the member of the same name hides the free function.
    return stundenring::write_png(screen(), path);
}

}  // namespace stundenring
