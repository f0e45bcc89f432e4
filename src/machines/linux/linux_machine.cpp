// The Linux services behind the machine interface.
#include "machines/linux/linux_machine.h"

#include "machines/linux/printer.h"
#include "machines/linux/system_clock.h"

namespace stundenring {

std::int64_t LinuxMachine::monotonic_ns() {
    return linux_system::monotonic_ns();
}

LocalDateTime LinuxMachine::local_time() {
    return linux_system::local_time();
}

bool LinuxMachine::set_time_of_day(const TimeOfDay& time) {
    return linux_system::set_time_of_day(time);
}

bool LinuxMachine::set_date(const CalendarDate& date) {
    return linux_system::set_date(date);
}

bool LinuxMachine::print(std::string_view page, std::string& failure) {
    return linux_system::print_page(page, failure);
}

}  // namespace stundenring
