// The lockstep harness of the flow tests.
#include "support/virtual_program.h"

#include <fstream>

namespace stundenring::testing {

// Runs console code on a thread of its own while a test moves virtual time. The constructor sets
// the clock and holds the program, start launches the body and lets it reach its first wait, and
// stop unwinds and joins it.
bool write_pgm(const Framebuffer& screen, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << Framebuffer::width << ' ' << screen.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(screen.pixels.data()),
              static_cast<std::streamsize>(screen.pixels.size()));
    return static_cast<bool>(out);
}

VirtualRun::VirtualRun(const LocalDateTime& start) {
    machine.set_wall_clock(start);
    machine.hold_program();
    start_ns_ = machine.now_ns();
}

VirtualRun::~VirtualRun() {
    stop();
}

void VirtualRun::stop() {
    machine.shut_down();
    // Joining before the shutdown would block on a body still in its wait. The joinable test
    // allows the second call, from the base destructor.
    if (thread_.joinable()) thread_.join();
}

void VirtualRun::start(std::function<int()> body) {
    thread_ = std::thread([this, body = std::move(body)] {
        try {
            exit_status_ = body();
        } catch (const VirtualMachine::Shutdown&) {
        } catch (const RuntimeError& error) {
            exit_status_ = error.number;
        }
        machine.program_ended();
    });
    machine.run_for(0);
}

void VirtualRun::run_until_tick(std::int64_t tick) {
    const std::int64_t target = start_ns_ + tick_start_ns(tick);
    const std::int64_t now = machine.now_ns();
    if (target >= now) machine.run_for(target - now);
}

VirtualProgram::VirtualProgram(const LocalDateTime& start, ScreenId first,
                               const CityZones* true_zones)
    : VirtualRun(start), program(console, true_zones) {
    // The parameter start hides the method of that name, hence this->. The thread starts only
    // here, once program is built.
    this->start([this, first] { return program.run(first); });
}

}  // namespace stundenring::testing
