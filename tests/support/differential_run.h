// The same script played twice on the virtual machine, with the main cycle's sleeping through
// quiet passes off and on, and everything the user could see or the program did compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/program.h"
#include "machines/virtual/virtual_machine.h"

namespace stundenring::testing {

// One thing that happens at an instant of virtual time, counted from the start.
struct ScriptEvent {
    enum Kind { key, click, break_request, clock_step, stop, failing_prints } kind;
    std::int64_t at_ns = 0;
    // key: the character; click: x; clock_step: how far, in ms (may be negative); stop: how long
    // the program stands still (Ctrl+Z or SIGSTOP, then SIGCONT), in ms; failing_prints from the
    // start: 1 for prints that fail
    int a = 0;
    int b = 0;  // key: the scan code; click: y
};

struct DifferentialOutcome {
    // Empty when both runs showed and did the same; else what differed first, where, and the
    // place in the program that a sleep relies on.
    std::string difference;
    int waits_sleeping = 0;  // how often each run waited
    int waits_plain = 0;
    std::vector<ScreenId> screens;  // the screens the plain run went to, in order
};

// Plays the events until virtual time `until_ns` and compares, tick by tick, the framebuffer
// and the beeps, printed pages and clock sets, and at the end the state at every screen exit.
DifferentialOutcome play_twice(const LocalDateTime& start, const std::vector<ScriptEvent>& events,
                               std::int64_t until_ns, const CityZones* true_zones = nullptr,
                               ScreenId first = ScreenId::start_up);

}  // namespace stundenring::testing
