// The console's pacing: every wait of every screen goes through wait_until, each caller saying
// until when nothing it shows can change.
#include <algorithm>

#include "console/console.h"

namespace stundenring {

namespace {

// After a break, whose pauses the main cycle skips, a poll in a loop that does nothing but poll
// idles this long, so the cycle still moves on at a steady pace of rows.
constexpr std::int64_t break_poll_idle_ns = 40'000'000;
// A wait for input alone sleeps this long at a time: input wakes it at once.
constexpr std::int64_t input_wait_ns = 1'000'000'000;

}  // namespace

void Console::wait_until(std::int64_t deadline_ns) {
    // While the keyboard buffer has room, a wait takes that much; once it is full, a bounded
    // number of keys at a time, which are lost with a beep.
    const std::size_t used = keyboard_.size();
    const bool held = !input_queue_.empty();
    input_queue_.begin_wait(used < keyboard_capacity ? keyboard_capacity - used
                                                     : keyboard_capacity);
    // What waits with the console from earlier comes first, and the program takes it at once:
    // the machine only looks what has arrived since, as for input waiting in the system.
    take_queued_input();
    machine_.wait(held ? std::min(deadline_ns, machine_.monotonic_ns()) : deadline_ns, *this);
    waited_since_poll_ = true;
    if (end_status_) throw ProgramEnd{*end_status_};
}

void Console::wait_for_input() {
    wait_until(machine_.monotonic_ns() + input_wait_ns);
}

void Console::present_frame() {
    wait_until(machine_.monotonic_ns() + frame_ns);
}

void Console::pause_ticks(int ticks) {
    if (ticks <= 0 || break_flag_) return;
    const std::int64_t deadline_ns = tick_origin_ns_ + tick_start_ns(tick_count() + ticks + 1);
    while (!break_flag_ && machine_.monotonic_ns() < deadline_ns) {
        wait_until(deadline_ns);
    }
}

std::int64_t Console::poll_idle_deadline_ns() {
    const std::int64_t now_ns = machine_.monotonic_ns();
    // Only a poll right after an empty one is in a loop that does nothing but poll (the
    // menu's); the first poll of a screen takes what has arrived.
    if (!last_poll_empty_) return now_ns;
    if (break_flag_) return now_ns + break_poll_idle_ns;
    // Nothing on the screen of such a loop can change before the clock's next second: the
    // hundredths are cut, so this wakes at most 10 ms after it begins.
    const int hundredths = std::clamp(machine_.local_time().time.hundredths, 0, 99);
    return now_ns + (100 - hundredths) * 10'000'000LL;
}

void Console::wait_before_poll() {
    if (keyboard_.empty() && !waited_since_poll_) wait_until(poll_idle_deadline_ns());
    waited_since_poll_ = false;
    last_poll_empty_ = keyboard_.empty();
}

void Console::clock_step() {
    clock_stepped_ = true;
}

void Console::continued(std::int64_t stopped_ns) {
    if (!stopped_ns_) stopped_ns_ = stopped_ns - tick_origin_ns_;
}

std::int64_t Console::sleep_through_passes(std::int64_t from, int step, std::int64_t until,
                                           bool keys_end) {
    // The first pass end at or after the console's time now_ns.
    const auto next_pass_end = [&](std::int64_t now_ns) {
        const std::int64_t tick = ticks_elapsed(now_ns);
        std::int64_t end = from + (tick - from + step - 1) / step * step;
        if (tick_start_ns(end) < now_ns) end += step;
        return std::min(end, until);
    };
    clock_stepped_ = false;
    stopped_ns_.reset();
    std::int64_t end = until;
    while (true) {
        const std::int64_t now_ns = machine_.monotonic_ns() - tick_origin_ns_;
        if (break_flag_) return next_pass_end(now_ns);
        if (stopped_ns_) {
            // A cycle awake for every pass stood still in the pass the stop came in, the first
            // to end after the stop began, and ends it at the continue once its end has passed;
            // its next passes end every `step` ticks from there. The passes before it are done.
            const std::int64_t stopped_in =
                std::min(next_pass_end(std::max(*stopped_ns_, tick_start_ns(from)) + 1), end);
            stopped_ns_.reset();
            if (now_ns >= tick_start_ns(stopped_in)) return stopped_in;
        }
        if (now_ns >= tick_start_ns(end)) return end;
        if (clock_stepped_ || (keys_end && !keyboard_.empty())) end = next_pass_end(now_ns);
        wait_until(tick_origin_ns_ + tick_start_ns(end));
    }
}

}  // namespace stundenring
