// What every real machine does the same way on Linux: the clocks and the printer.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

#include "console/machine.h"
#include "machines/linux/descriptor_sleep.h"

namespace stundenring {

class LinuxMachine : public Machine {
public:
    std::int64_t monotonic_ns() override;
    LocalDateTime local_time() override;
    bool set_time_of_day(const TimeOfDay& time, std::string& refusal, InputSink& input) override;
    bool set_date(const CalendarDate& date, std::string& refusal, InputSink& input) override;
    bool print(std::string_view page, std::string& failure, InputSink& input) override;

protected:
    // How the machine sleeps while lp runs or the system decides on a clock set: until one of
    // the errand's descriptors is ready (revents filled in), deadline_ns, or one of its own
    // events, which it handles into `input` as a wait would, presenting as a wait does.
    virtual void wait_on_errand(std::span<pollfd> descriptors, std::int64_t deadline_ns,
                                InputSink& input) = 0;

private:
    // The errand's wait, which tells it to stop once the program is to end.
    linux_system::DescriptorWait errand_wait(InputSink& input);
};

}  // namespace stundenring
