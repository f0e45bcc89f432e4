// The whole program on the virtual machine with a machine in between, whose hooks see every
// wait and every clock set from inside the program, where the program's state is at hand.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "console/console.h"
#include "machines/virtual/virtual_machine.h"
#include "support/forwarding_machine.h"
#include "support/virtual_program.h"

namespace stundenring::testing {

// Forwards everything to the virtual machine, calling the hooks first.
class HookedMachine final : public ForwardingMachine {
public:
    using ForwardingMachine::ForwardingMachine;

    std::function<void()> on_wait;
    std::function<void(const CalendarDate&)> on_set_date;
    std::function<void(const TimeOfDay&)> on_set_time;

    void wait(std::int64_t deadline_ns, InputSink& input) override {
        if (on_wait) on_wait();
        inner_.wait(deadline_ns, input);
    }
    bool set_time_of_day(const TimeOfDay& time, std::string& refusal, InputSink& input) override {
        if (on_set_time) on_set_time(time);
        return inner_.set_time_of_day(time, refusal, input);
    }
    bool set_date(const CalendarDate& date, std::string& refusal, InputSink& input) override {
        if (on_set_date) on_set_date(date);
        return inner_.set_date(date, refusal, input);
    }
};

// Lockstep as in VirtualProgram; set the hooks, then start.
class HookedProgram {
public:
    explicit HookedProgram(const LocalDateTime& start = default_start) : run(start) {}
    ~HookedProgram() { run.stop(); }  // before the program goes
    HookedProgram(const HookedProgram&) = delete;
    HookedProgram& operator=(const HookedProgram&) = delete;

    void start(ScreenId first = ScreenId::start_up) {
        run.start([this, first] {
            thread_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            return program.run(first);
        });
    }
    VirtualMachine& virtual_machine() { return run.machine; }
    AppState& state() { return program.state(); }

    VirtualRun run;
    // The frame that calls the program on its own stack: stack depths are measured from it.
    std::uintptr_t thread_top = 0;
    HookedMachine machine{run.machine};
    Console console{machine};
    Program program{console};
};

}  // namespace stundenring::testing
