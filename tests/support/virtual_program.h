// Runs console code, or the whole program, on the virtual machine in lockstep with a test, on
// the test's own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/program.h"
#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::testing {

inline const LocalDateTime default_start{CalendarDate{24, 12, 1995}, TimeOfDay{14, 7, 31, 0}};

// The framebuffer's palette indices as a binary PGM, the form in which the reference programs
// hand the virtual machine's screens to the end-to-end tests; false when it could not be written.
bool write_pgm(const Framebuffer& screen, const std::string& path);

class VirtualRun {
public:
    explicit VirtualRun(const LocalDateTime& start = default_start);
    virtual ~VirtualRun();
    VirtualRun(const VirtualRun&) = delete;
    VirtualRun& operator=(const VirtualRun&) = delete;

    // Starts `body` on a stack of its own; returns once it waits for the first time, with no
    // virtual time spent. Its result is the exit status.
    void start(std::function<int()> body);
    // Unwinds the body from its wait; the destructors call it.
    void stop();

    // Lets the body run until virtual time has moved on by the duration: an action at that
    // instant (VirtualMachine::act_later) hands back to the test, the body still in its wait.
    void run_for_ns(std::int64_t duration_ns);
    // Until just after the tick count, counted from the start, reaches `tick`.
    void run_until_tick(std::int64_t tick);
    // Until the end of pass `passes` (from 1) of a main cycle begun at the start.
    void run_passes(int passes) { run_until_tick(3 * static_cast<std::int64_t>(passes)); }
    std::int64_t elapsed_ns() const { return machine.now_ns() - start_ns_; }

    // Types the keys and lets 200 ms pass, time enough for the screen to answer.
    void type(std::string_view keys) {
        machine.type_text(keys);
        run_for_ns(200'000'000);
    }
    // Types the line and Return, and lets a millisecond pass.
    void type_line(std::string_view line) {
        machine.type_text(line);
        machine.type_key(13);
        run_for_ns(1'000'000);
    }

    // Set once the body has returned or the program ended.
    std::optional<int> exit_status() const { return exit_status_; }

    VirtualMachine machine;
    Console console{machine};

private:
    struct Body;
    std::int64_t start_ns_ = 0;
    std::optional<int> exit_status_;
    std::unique_ptr<Body> body_;
};

// The whole program, from its intro; with zones, in true local times.
class VirtualProgram : public VirtualRun {
public:
    explicit VirtualProgram(const LocalDateTime& start = default_start,
                            ScreenId first = ScreenId::start_up,
                            const CityZones* true_zones = nullptr);
    ~VirtualProgram() override { stop(); }  // before the program goes
    AppState& state() { return program.state(); }
    Program program;
};

}  // namespace stundenring::testing
