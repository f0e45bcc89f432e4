// Two lockstep runs of one script, compared at every tick.
#include "support/differential_run.h"

#include <algorithm>
#include <utility>

namespace stundenring::testing {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;

struct Exit {
    ScreenId next;
    AppState state;
    bool operator==(const Exit&) const = default;
};

class OneRun {
public:
    OneRun(const LocalDateTime& start, bool sleeping, const CityZones* true_zones)
        : run_(start), program_(run_.console, true_zones) {
        run_.console.set_sleeps_through_quiet_passes(sleeping);
        program_.on_screen_exit = [this](ScreenId next, const AppState& state) {
            exits_.push_back(Exit{next, state});
        };
    }
    ~OneRun() { run_.stop(); }  // before the program goes

    void start(ScreenId first, const std::vector<ScriptEvent>& events) {
        for (const ScriptEvent& event : events) {
            if (event.kind == ScriptEvent::key) {
                run_.machine.type_key_later(event.at_ns, static_cast<std::uint8_t>(event.a),
                                            static_cast<std::uint8_t>(event.b));
            } else if (event.kind == ScriptEvent::click) {
                run_.machine.click_later(event.at_ns, event.a, event.b);
            } else if (event.kind == ScriptEvent::failing_prints) {
                run_.machine.fail_prints("lp: Error - No default destination.");
            }
        }
        run_.start([this, first] { return program_.run(first); });
    }
    void run_to(std::int64_t at_ns) {
        if (at_ns > run_.elapsed_ns()) run_.run_for_ns(at_ns - run_.elapsed_ns());
    }
    void apply(const ScriptEvent& event) {
        if (event.kind == ScriptEvent::break_request) run_.machine.request_break();
        if (event.kind == ScriptEvent::clock_step)
            run_.machine.step_wall_clock(event.a * ns_per_ms);
        run_.run_for_ns(0);  // lets the program take note before anything is compared
    }
    VirtualMachine& machine() { return run_.machine; }
    const std::vector<Exit>& exits() const { return exits_; }

private:
    VirtualRun run_;
    Program program_;
    std::vector<Exit> exits_;
};

std::string compare(VirtualMachine& plain, VirtualMachine& sleeping) {
    const Framebuffer& a = plain.screen();
    const Framebuffer& b = sleeping.screen();
    if (a.mode != b.mode || a.height != b.height || a.pixels != b.pixels) return "framebuffer";
    if (plain.beep_count() != sleeping.beep_count()) return "beeps";
    if (plain.printed_pages() != sleeping.printed_pages()) return "printed pages";
    if (plain.clock_sets() != sleeping.clock_sets()) return "clock sets";
    return {};
}

}  // namespace

DifferentialOutcome play_twice(const LocalDateTime& start, const std::vector<ScriptEvent>& events,
                               std::int64_t until_ns, const CityZones* true_zones, ScreenId first) {
    OneRun plain(start, false, true_zones);
    OneRun sleeping(start, true, true_zones);
    plain.start(first, events);
    sleeping.start(first, events);
    std::vector<const ScriptEvent*> applied;
    for (const ScriptEvent& event : events) {
        if (event.kind == ScriptEvent::break_request || event.kind == ScriptEvent::clock_step)
            applied.push_back(&event);
    }
    std::stable_sort(
        applied.begin(), applied.end(),
        [](const ScriptEvent* x, const ScriptEvent* y) { return x->at_ns < y->at_ns; });
    DifferentialOutcome outcome;
    auto next_applied = applied.begin();
    for (std::int64_t tick = 1; tick_start_ns(tick) <= until_ns; ++tick) {
        const std::int64_t tick_ns = tick_start_ns(tick);
        while (next_applied != applied.end() && (*next_applied)->at_ns <= tick_ns) {
            for (OneRun* run : {&plain, &sleeping}) {
                run->run_to((*next_applied)->at_ns);
                run->apply(**next_applied);
            }
            ++next_applied;
        }
        plain.run_to(tick_ns);
        sleeping.run_to(tick_ns);
        outcome.difference = compare(plain.machine(), sleeping.machine());
        if (!outcome.difference.empty()) {
            outcome.difference += " differs at tick " + std::to_string(tick);
            break;
        }
    }
    if (outcome.difference.empty() && plain.exits() != sleeping.exits()) {
        const auto [p, s] = std::mismatch(plain.exits().begin(), plain.exits().end(),
                                          sleeping.exits().begin(), sleeping.exits().end());
        outcome.difference =
            "state at screen exit " + std::to_string(p - plain.exits().begin() + 1) + " of " +
            std::to_string(plain.exits().size()) + "/" + std::to_string(sleeping.exits().size());
    }
    for (const Exit& exit : plain.exits())
        outcome.screens.push_back(exit.next);
    outcome.waits_plain = plain.machine().wait_count();
    outcome.waits_sleeping = sleeping.machine().wait_count();
    return outcome;
}

}  // namespace stundenring::testing
