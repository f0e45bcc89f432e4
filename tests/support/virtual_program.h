// Runs the whole program on the virtual machine, on its own thread, in lockstep with a test.
#pragma once

#include <cstdint>
#include <optional>
#include <thread>

#include "app/program.h"
#include "console/console.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::testing {

class VirtualProgram {
public:
    // Starts the program with the wall clock at `start`; returns once it waits for the first
    // time, with no virtual time spent.
    explicit VirtualProgram(const LocalDateTime& start);
    ~VirtualProgram();
    VirtualProgram(const VirtualProgram&) = delete;
    VirtualProgram& operator=(const VirtualProgram&) = delete;

    // Lets the program run until virtual time has moved on by the duration.
    void run_for_ns(std::int64_t duration_ns) { machine.run_for(duration_ns); }
    // Until just after the tick count, counted from the program's start, reaches `tick`.
    void run_until_tick(std::int64_t tick);
    // Until the end of pass `pass` (from 1) of a main cycle begun at the program's start.
    void run_passes(int passes) { run_until_tick(3 * static_cast<std::int64_t>(passes)); }

    std::int64_t elapsed_ns() const { return machine.now_ns() - start_ns_; }
    AppState& state() { return program.state(); }
    std::optional<int> exit_status() const { return exit_status_; }

    VirtualMachine machine;
    Console console{machine};
    Program program{console};

private:
    std::int64_t start_ns_;
    std::optional<int> exit_status_;
    std::thread thread_;
};

}  // namespace stundenring::testing
