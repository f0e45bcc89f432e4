// The real-timer machine: the same epoll sleep as the terminal and window machines, with nothing
// to watch.
#include "real_timer_machine.h"

#include "console/console.h"
#include "machines/linux/system_clock.h"

namespace stundenring::bench {

RealTimerMachine::RealTimerMachine(int pauses_before_blank)
    : pauses_before_blank_(pauses_before_blank) {
    waits_.reserve(4096);  // no allocation in the middle of the run being timed
}

bool RealTimerMachine::show_mode(const Framebuffer&) {
    return true;
}

void RealTimerMachine::wait(std::int64_t deadline_ns, InputSink& input) {
    const std::int64_t called_ns = monotonic_ns();
    const bool pause = is_pause(deadline_ns);
    if (pause && deadline_ns != last_pause_deadline_ns_) {
        last_pause_deadline_ns_ = deadline_ns;
        ++pauses_seen_;
    }
    sleep_.sleep_until(deadline_ns, {});
    const std::int64_t returned_ns = monotonic_ns();
    waits_.push_back({deadline_ns, called_ns, returned_ns});
    // As the last pause ends, so that the pause itself is not cut short; the next key poll
    // takes it.
    if (pause && returned_ns >= deadline_ns && pauses_before_blank_ > 0 &&
        pauses_seen_ >= pauses_before_blank_ && !blank_sent_) {
        blank_sent_ = true;
        input.key(' ', 0x39);
    }
}

std::int64_t RealTimerMachine::monotonic_ns() {
    const std::int64_t now_ns = linux_system::monotonic_ns();
    if (tick_origin_ns_ < 0) tick_origin_ns_ = now_ns;
    return now_ns;
}

bool RealTimerMachine::is_pause(std::int64_t deadline_ns) const {
    const std::int64_t since_origin_ns = deadline_ns - tick_origin_ns_;
    return since_origin_ns > 0 && tick_start_ns(ticks_elapsed(since_origin_ns)) == since_origin_ns;
}

LocalDateTime RealTimerMachine::local_time() {
    return linux_system::local_time();
}

bool RealTimerMachine::print(std::string_view, std::string& failure, InputSink&) {
    failure.assign("no printer on the bench");
    return false;
}

std::vector<std::int64_t> pause_ends(const RealTimerMachine& machine) {
    std::vector<std::int64_t> ends;
    std::int64_t deadline_ns = -1;
    for (const WaitRecord& wait : machine.waits()) {
        if (wait.deadline_ns == deadline_ns) {
            ends.back() = wait.returned_ns;  // woken early: the same pause asked again
        } else if (machine.is_pause(wait.deadline_ns)) {
            deadline_ns = wait.deadline_ns;
            ends.push_back(wait.returned_ns);
        }
    }
    return ends;
}

}  // namespace stundenring::bench
