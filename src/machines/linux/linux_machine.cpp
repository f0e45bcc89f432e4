// The Linux services behind the machine interface.
#include "machines/linux/linux_machine.h"

#include "machines/linux/printer.h"
#include "machines/linux/system_clock.h"

namespace stundenring {

namespace {

// Passes the machine's input on to the console and notes an end request, which stops printing.
class EndWatch final : public InputSink {
public:
    // Holds only a reference: the console's sink must outlive the watch.
    explicit EndWatch(InputSink& console) : console_(console) {}
    void key(std::uint8_t character, std::uint8_t scan_code) override {
        console_.key(character, scan_code);
    }
    std::size_t key_room() const override { return console_.key_room(); }
    void break_request() override { console_.break_request(); }
    void mouse(int x, int y, bool left_button) override { console_.mouse(x, y, left_button); }
    void end_request(int exit_status) override {
        // Set once and not cleared again, so a watch serves a single print.
        ended = true;
        console_.end_request(exit_status);
    }
    bool ended = false;

private:
    InputSink& console_;
};

}  // namespace

std::int64_t LinuxMachine::monotonic_ns() {
    // The qualified name matters here and in the methods below: unqualified, it would find this
    // method itself and call it without end.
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

bool LinuxMachine::print(std::string_view page, std::string& failure, InputSink& input) {
    // Made anew for each page, so an end request noted during an earlier print cannot stop this
    // one.
    EndWatch watch(input);
    return linux_system::print_page(
        page, failure, [&](std::span<pollfd> lp_descriptors, std::int64_t deadline_ns) {
            // Input arriving during the wait passes through the watch to the console. The flag is
            // read after the wait, so an end request is noticed as soon as that wait returns, as
            // the result false.
            wait_while_printing(lp_descriptors, deadline_ns, watch);
            return !watch.ended;
        });
}

}  // namespace stundenring
