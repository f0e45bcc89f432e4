// A machine in front of the virtual one, forwarding every call to it: a test overrides the
// calls it watches or changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "machines/virtual/virtual_machine.h"

namespace stundenring::testing {

class ForwardingMachine : public Machine {
public:
    // In front of a virtual machine of its own, or of the caller's.
    ForwardingMachine() : owned_(std::make_unique<VirtualMachine>()), inner_(*owned_) {}
    explicit ForwardingMachine(VirtualMachine& inner) : inner_(inner) {}

    bool show_mode(const Framebuffer& screen) override { return inner_.show_mode(screen); }
    void wait(std::int64_t deadline_ns, InputSink& input) override {
        inner_.wait(deadline_ns, input);
    }
    std::int64_t monotonic_ns() override { return inner_.monotonic_ns(); }
    LocalDateTime local_time() override { return inner_.local_time(); }
    bool set_time_of_day(const TimeOfDay& time, std::string& refusal, InputSink& input) override {
        return inner_.set_time_of_day(time, refusal, input);
    }
    bool set_date(const CalendarDate& date, std::string& refusal, InputSink& input) override {
        return inner_.set_date(date, refusal, input);
    }
    void beep() override { inner_.beep(); }
    void show_pointer(bool visible) override { inner_.show_pointer(visible); }
    bool print(std::string_view page, std::string& failure, InputSink& input) override {
        return inner_.print(page, failure, input);
    }

    int beep_count() const { return inner_.beep_count(); }

protected:
    std::unique_ptr<VirtualMachine> owned_;
    VirtualMachine& inner_;
};

}  // namespace stundenring::testing
