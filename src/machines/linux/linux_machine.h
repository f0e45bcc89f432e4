// What every real machine does the same way on Linux: the clocks and the printer.
#pragma once

#include "console/machine.h"

namespace stundenring {

class LinuxMachine : public Machine {
public:
    std::int64_t monotonic_ns() override;
    LocalDateTime local_time() override;
    bool set_time_of_day(const TimeOfDay& time) override;
    bool set_date(const CalendarDate& date) override;
    bool print(std::string_view page, std::string& failure) override;
};

}  // namespace stundenring
