// A machine on the real clock and real kernel sleeps whose screen stays in memory.
// It shows the cadence of the main cycle without a display's cost in the figures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/machine.h"
#include "machines/linux/descriptor_sleep.h"

namespace stundenring::bench {

// One call of wait(): the deadline asked for, and when the call began and ended.
struct WaitRecord {
    std::int64_t deadline_ns;
    std::int64_t called_ns;
    std::int64_t returned_ns;
};

class RealTimerMachine final : public Machine {
public:
    // The last of this many pauses (waits until a tick boundary) ends with a blank typed,
    // which the next key poll takes to leave the live overview for the menu; 0 never types.
    explicit RealTimerMachine(int pauses_before_blank = 0);

    bool show_mode(const Framebuffer& screen) override;
    void wait(std::int64_t deadline_ns, InputSink& input) override;
    std::int64_t monotonic_ns() override;
    LocalDateTime local_time() override;
    // The bench never sets this machine's clock.
    bool set_time_of_day(const TimeOfDay&) override { return false; }
    bool set_date(const CalendarDate&) override { return false; }
    void beep() override {}
    void show_pointer(bool) override {}
    bool print(std::string_view, std::string& failure, InputSink&) override;

    const std::vector<WaitRecord>& waits() const { return waits_; }
    // True for a deadline on a tick boundary: a pause's, never a key poll's.
    bool is_pause(std::int64_t deadline_ns) const;

private:
    int pauses_before_blank_;
    int pauses_seen_ = 0;
    bool blank_sent_ = false;
    std::int64_t last_pause_deadline_ns_ = -1;
    std::int64_t tick_origin_ns_ = -1;  // the first clock reading: the console's tick origin
    std::vector<WaitRecord> waits_;
    linux_system::DescriptorSleep sleep_{};
};

// The end of every pause, in order: when the last wait for each pause deadline returned.
std::vector<std::int64_t> pause_ends(const RealTimerMachine& machine);

}  // namespace stundenring::bench
