// What every real machine does the same way on Linux: the clocks and the printer.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

#include "console/machine.h"

namespace stundenring {

class LinuxMachine : public Machine {
public:
    std::int64_t monotonic_ns() override;
    LocalDateTime local_time() override;
    bool set_time_of_day(const TimeOfDay& time) override;
    bool set_date(const CalendarDate& date) override;
    bool print(std::string_view page, std::string& failure, InputSink& input) override;

protected:
    // How the machine sleeps while lp runs: until one of lp's descriptors is ready (revents
    // filled in), deadline_ns, or one of its own events, which it handles into `input` as a
    // wait would.
    virtual void wait_while_printing(std::span<pollfd> lp_descriptors, std::int64_t deadline_ns,
                                     InputSink& input) = 0;
};

}  // namespace stundenring
