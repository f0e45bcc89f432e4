// The lockstep harness of the flow tests.
#include "support/virtual_program.h"

namespace stundenring::testing {

VirtualProgram::VirtualProgram(const LocalDateTime& start) {
    machine.set_wall_clock(start);
    machine.hold_program();
    start_ns_ = machine.now_ns();
    thread_ = std::thread([this] {
        try {
            exit_status_ = program.run();
        } catch (const VirtualMachine::Shutdown&) {
        } catch (const RuntimeError& error) {
            exit_status_ = error.number;
        }
        machine.program_ended();
    });
    machine.run_for(0);
}

VirtualProgram::~VirtualProgram() {
    machine.shut_down();
    thread_.join();
}

void VirtualProgram::run_until_tick(std::int64_t tick) {
    const std::int64_t target = start_ns_ + tick_start_ns(tick);
    const std::int64_t now = machine.now_ns();
    if (target >= now) machine.run_for(target - now);
}

}  // namespace stundenring::testing
