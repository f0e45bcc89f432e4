// The Linux services behind the machine interface.
#include "machines/linux/linux_machine.h"

#include <memory>

#include "machines/linux/printer.h"
#include "machines/linux/system_clock.h"

namespace stundenring {

namespace {

// Passes the machine's input on to the console and notes an end request, which stops the
// errand.
class EndWatch final : public InputSink {
public:
    // Keeps only a reference, so the console has to outlive the watch and any callable that holds
    // it.
    explicit EndWatch(InputSink& console) : console_(console) {}
    void arrived(std::span<const InputEvent> events) override { console_.arrived(events); }
    void key(std::uint8_t character, std::uint8_t scan_code) override {
        console_.key(character, scan_code);
    }
    std::size_t key_room() const override { return console_.key_room(); }
    void break_request() override { console_.break_request(); }
    void mouse(int x, int y, bool left_button) override { console_.mouse(x, y, left_button); }
    // The one event that does more than pass through: the flag is for the errand's wait, while the
    // console still hears of the request and its exit status.
    void end_request(int exit_status) override {
        ended = true;
        console_.end_request(exit_status);
    }
    void clock_step() override { console_.clock_step(); }
    // Goes from false to true and is not reset, so after an end request any later wait of the same
    // errand also says stop. The next errand gets a watch of its own.
    bool ended = false;

private:
    InputSink& console_;
};

}  // namespace

std::int64_t LinuxMachine::monotonic_ns() {
    return linux_system::monotonic_ns();
}

LocalDateTime LinuxMachine::local_time() {
    return linux_system::local_time();
}

bool LinuxMachine::set_time_of_day(const TimeOfDay& time, std::string& refusal,
                                   InputSink& input) {
    // An empty text stands for success, so `refusal` is overwritten in either case and a text left
    // over from an earlier call does not survive.
    refusal = linux_system::set_time_of_day(time, errand_wait(input));
    return refusal.empty();
}

bool LinuxMachine::set_date(const CalendarDate& date, std::string& refusal, InputSink& input) {
    refusal = linux_system::set_date(date, errand_wait(input));
    return refusal.empty();
}

bool LinuxMachine::print(std::string_view page, std::string& failure, InputSink& input) {
    return linux_system::print_page(page, failure, errand_wait(input));
}

linux_system::DescriptorWait LinuxMachine::errand_wait(InputSink& input) {
    // The watch is shared so that it lives on after this function returns and copies of the
    // callable see the same flag. `this` and `input` are not kept alive by it, so the callable
    // must not be used once either is gone.
    return [this, watch = std::make_shared<EndWatch>(input)](std::span<pollfd> descriptors,
                                                             std::int64_t deadline_ns) {
        wait_on_errand(descriptors, deadline_ns, *watch);
        // Read after the wait because the end request comes in through the watch during it; false
        // tells the errand to stop.
        return !watch->ended;
    };
}

}  // namespace stundenring
