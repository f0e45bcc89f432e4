// Two runs of one script, each played out on the caller's thread, compared at every tick.
#include "support/differential_run.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace stundenring::testing {

namespace {

constexpr std::int64_t ns_per_ms = 1'000'000;

// Only the main cycle sleeps, so a difference is one its quiet-pass rule did not foresee.
constexpr std::string_view quiet_pass_rule_hint =
    ": the sleeping run skipped or replayed a pass wrongly; is every screen element and every "
    "reading of the main cycle declared in the pass description in src/core/main_screen.cpp?";

struct Exit {
    ScreenId next;
    AppState state;
    bool operator==(const Exit&) const = default;
};

// What a run shows and has done by a tick. The pages and clock sets only grow, so at a tick
// where both runs have as many, they agree if the full lists agree that far.
struct Observation {
    std::uint64_t frame = 0;  // the framebuffer's fingerprint
    int beeps = 0;
    std::size_t pages = 0;
    std::size_t clock_sets = 0;
};

// The mode and every pixel in 64 bits: two different screens share one by chance alone. Each
// step of a lane is a bijection of its state, so that screens that differ in one word of
// eight pixels never share one; four lanes keep the multiplier busy. Under the sanitizers it
// reads unchecked: it stays inside the pixels, and checking each word would cost a fuzz run
// more than the program's own work.
__attribute__((no_sanitize("address", "undefined"))) std::uint64_t fingerprint(
    const Framebuffer& screen) {
    constexpr std::uint64_t odd = 0x9E3779B97F4A7C15;
    std::uint64_t lanes[5] = {
        1, 2, 3, 4,
        static_cast<std::uint64_t>(screen.mode) << 32 | static_cast<std::uint32_t>(screen.height)};
    static_assert(Framebuffer::width % 32 == 0, "rows of whole steps of four lanes");
    const std::uint8_t* end = screen.pixels.data() + screen.pixels.size();
    for (const std::uint8_t* at = screen.pixels.data(); at != end; at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            std::uint64_t word;
            std::memcpy(&word, at + 8 * lane, sizeof word);
            const std::uint64_t mixed = (lanes[lane] ^ word) * odd;
            lanes[lane] = mixed ^ mixed >> 29;
        }
    }
    // The last lane takes in the shape and then the other four.
    for (int lane = 0; lane < 4; ++lane) {
        const std::uint64_t mixed = (lanes[4] ^ lanes[lane]) * odd;
        lanes[4] = mixed ^ mixed >> 29;
    }
    return lanes[4];
}

class OneRun {
public:
    OneRun(const LocalDateTime& start, bool sleeping, const CityZones* true_zones)
        : program_(console_, true_zones) {
        machine_.set_wall_clock(start);
        console_.set_sleeps_through_quiet_passes(sleeping);
        program_.on_screen_exit = [this](ScreenId next, const AppState& state) {
            exits_.push_back(Exit{next, state});
        };
    }

    // Runs the program from `first` through the events, observing it at every tick up to
    // `until_ns`; an action at an instant comes before the observation of a tick there.
    void play(ScreenId first, const std::vector<ScriptEvent>& events, std::int64_t until_ns) {
        for (const ScriptEvent& event : events) {
            switch (event.kind) {
                case ScriptEvent::key:
                    machine_.type_key_later(event.at_ns, static_cast<std::uint8_t>(event.a),
                                            static_cast<std::uint8_t>(event.b));
                    break;
                case ScriptEvent::click:
                    machine_.click_later(event.at_ns, event.a, event.b);
                    break;
                case ScriptEvent::break_request:
                    machine_.act_later(event.at_ns, [this] { machine_.request_break(); });
                    break;
                case ScriptEvent::clock_step:
                    machine_.act_later(event.at_ns, [this, by_ns = event.a * ns_per_ms] {
                        machine_.step_wall_clock(by_ns);
                    });
                    break;
                case ScriptEvent::stop:
                    machine_.act_later(event.at_ns, [this, for_ns = event.a * ns_per_ms] {
                        machine_.stop_program_for(for_ns);
                    });
                    break;
                case ScriptEvent::failing_prints:
                    machine_.fail_prints("lp: Error - No default destination.");
                    break;
            }
        }
        std::int64_t ticks = 0;
        while (tick_start_ns(ticks + 1) <= until_ns) {
            ++ticks;
            machine_.act_later(tick_start_ns(ticks), [this] { observe(); });
        }
        machine_.act_later(tick_start_ns(ticks), [this] { machine_.shut_down(); });
        try {
            program_.run(first);
        } catch (const VirtualMachine::Shutdown&) {
        } catch (const RuntimeError&) {
        }
        // A program that has ended shows the same at every tick after.
        while (static_cast<std::int64_t>(observations_.size()) < ticks)
            observe();
        // The last tick takes in every pixel, also any change the console did not publish.
        if (!observations_.empty()) observations_.back().frame = fingerprint(machine_.screen());
    }

    const VirtualMachine& machine() const { return machine_; }
    const std::vector<Observation>& observations() const { return observations_; }
    const std::vector<Exit>& exits() const { return exits_; }

private:
    // The framebuffer is fingerprinted afresh only when it has moved on, as the machines
    // present it: each change the console makes is published.
    void observe() {
        const Framebuffer& screen = machine_.screen();
        if (observations_.empty() || screen.generation != observed_generation_) {
            frame_ = fingerprint(screen);
            observed_generation_ = screen.generation;
        }
        observations_.push_back(Observation{frame_, machine_.beep_count(),
                                            machine_.printed_pages().size(),
                                            machine_.clock_sets().size()});
    }

    VirtualMachine machine_;
    Console console_{machine_};
    Program program_;
    std::vector<Exit> exits_;
    std::vector<Observation> observations_;  // one a tick, from tick 1
    std::uint64_t observed_generation_ = 0;
    std::uint64_t frame_ = 0;
};

// How many entries two lists share from their start.
template <typename Entry>
std::size_t common_start(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// What differs first, and at which tick; empty when nothing does.
std::string compare(const OneRun& plain, const OneRun& sleeping) {
    const std::size_t same_pages =
        common_start(plain.machine().printed_pages(), sleeping.machine().printed_pages());
    const std::size_t same_clock_sets =
        common_start(plain.machine().clock_sets(), sleeping.machine().clock_sets());
    const std::vector<Observation>& p = plain.observations();
    const std::vector<Observation>& s = sleeping.observations();
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::string what;
        if (p[i].frame != s[i].frame) {
            what = "framebuffer";
        } else if (p[i].beeps != s[i].beeps) {
            what = "beeps";
        } else if (p[i].pages != s[i].pages || p[i].pages > same_pages) {
            what = "printed pages";
        } else if (p[i].clock_sets != s[i].clock_sets || p[i].clock_sets > same_clock_sets) {
            what = "clock sets";
        }
        if (!what.empty()) return what + " differs at tick " + std::to_string(i + 1);
    }
    if (plain.exits() != sleeping.exits()) {
        const auto same = common_start(plain.exits(), sleeping.exits());
        return "state at screen exit " + std::to_string(same + 1) + " of " +
               std::to_string(plain.exits().size()) + "/" + std::to_string(sleeping.exits().size());
    }
    return {};
}

}  // namespace

DifferentialOutcome play_twice(const LocalDateTime& start, const std::vector<ScriptEvent>& events,
                               std::int64_t until_ns, const CityZones* true_zones, ScreenId first) {
    OneRun plain(start, false, true_zones);
    OneRun sleeping(start, true, true_zones);
    plain.play(first, events, until_ns);
    sleeping.play(first, events, until_ns);
    DifferentialOutcome outcome;
    outcome.difference = compare(plain, sleeping);
    if (!outcome.difference.empty()) outcome.difference += quiet_pass_rule_hint;
    for (const Exit& exit : plain.exits())
        outcome.screens.push_back(exit.next);
    outcome.waits_plain = plain.machine().wait_count();
    outcome.waits_sleeping = sleeping.machine().wait_count();
    return outcome;
}

}  // namespace stundenring::testing
