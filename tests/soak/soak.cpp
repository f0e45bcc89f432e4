// Soak: a million passes of the overview and ten thousand round trips through every screen on
// the virtual machine; the heap in use and the deepest wait's stack depth must end as they began.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/city_table.h"
#include "fuzz/hooked_program.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC does not ship the header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace stundenring {
namespace {

constexpr std::int64_t ms = 1'000'000;

// Bytes the program holds on the heap. Under ASan malloc is ASan's own, and glibc's figures
// would stand still whatever the program does.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

struct Figures {
    std::size_t heap_bytes;
    std::uintptr_t stack_bytes;  // from the program's first frame down to its deepest wait
};

class Soak {
public:
    Soak() {
        program_.machine.on_wait = [this] {
            const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
            lowest_frame_ = std::min(lowest_frame_, frame);
        };
        // Every print fails, so that the box shows and nothing is kept per print.
        program_.virtual_machine().fail_prints("kein Papier");
        program_.start();
    }

    // Figures for the span since the last call: the heap now, the deepest wait in the span.
    Figures take_figures() {
        const Figures figures{heap_in_use(), program_.thread_top - lowest_frame_};
        lowest_frame_ = std::numeric_limits<std::uintptr_t>::max();
        return figures;
    }

    // Passes counted from the start, so that every measurement after whole cycles of all
    // cities finds the program at the same point of the same pass.
    void run_passes(long long passes) {
        passes_ += passes;
        program_.run.run_until_tick(3 * passes_);
        expect_hint("Menue?=LEERTASTE", "the overview");
    }

    void round_trip() {
        type(" ", 200, "Bitte ausw\x84hlen!", "the menu");
        type("2", 200, "******=*********", "the own-time entry");
        type("05\r07\r", 200, "BITTE WARTEN !!!", "the own-time run");
        type("", 22'000, "Menue?=LEERTASTE", "the overview after the run");
        type(" 3", 200, "******=*********", "the date and time screen");
        type("29.02.1995\r25:00\r", 200, "Menue?=LEERTASTE", "the overview after refused texts");
        type(" 4", 200, "Bitte ausw\x84hlen!", "the printer's box");
        expect(program_.virtual_machine().pointer_visible(), "the printer's box is up");
        type("\r", 200, "Bitte ausw\x84hlen!", "the menu after the box");
        type("1", 20, "Menue?=LEERTASTE", "the overview");
        expect(program_.virtual_machine().clock_sets().empty(), "no clock set");
    }

private:
    void type(std::string_view keys, std::int64_t run_ms, std::string_view hint,
              const char* screen) {
        program_.virtual_machine().type_text(keys);
        program_.run.run_for_ns(run_ms * ms);
        expect_hint(hint, screen);
    }

    void expect_hint(std::string_view hint, const char* screen) {
        expect(program_.virtual_machine().text(62, 23, 16) == hint, screen);
    }

    void expect(bool holds, const char* what) {
        if (holds) return;
        std::fprintf(stderr, "soak: expected %s, at %.1f s of virtual time\n", what,
                     static_cast<double>(program_.run.elapsed_ns()) / 1e9);
        std::exit(1);
    }

    long long passes_ = 0;
    std::uintptr_t lowest_frame_ = std::numeric_limits<std::uintptr_t>::max();
    testing::HookedProgram program_;  // last, so that its program unwinds before the rest goes
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool report(const char* what, long long count, double seconds, const Figures& first,
            const Figures& last) {
    const bool same = first.heap_bytes == last.heap_bytes && first.stack_bytes == last.stack_bytes;
    std::printf(
        "%s: %lld in %.1f s; heap in use %zu -> %zu bytes; deepest wait %zu -> %zu bytes "
        "of stack%s\n",
        what, count, seconds, first.heap_bytes, last.heap_bytes,
        static_cast<std::size_t>(first.stack_bytes), static_cast<std::size_t>(last.stack_bytes),
        same ? "" : "  CHANGED");
    return same;
}

long long count_argument(int argc, char** argv, int index, long long fallback) {
    if (argc <= index) return fallback;
    const long long value = std::atoll(argv[index]);
    return value > 0 ? value : fallback;
}

}  // namespace
}  // namespace stundenring

// Usage: stundenring_soak [PASSES [ROUND_TRIPS]]; passes are rounded up to whole cycles.
int main(int argc, char** argv) {
    using namespace stundenring;
    const long long cycle = city_count;
    // A first and a last span are measured, each a cycle or a round trip; the rest run between.
    const long long passes =
        std::max(2 * cycle, (count_argument(argc, argv, 1, 1'000'000) + cycle - 1) / cycle * cycle);
    const long long round_trips = std::max(2LL, count_argument(argc, argv, 2, 10'000));

    Soak soak;
    bool steady = true;

    // The first cycles let every lazy allocation happen before the counting starts.
    soak.run_passes(10 * cycle);
    soak.take_figures();
    soak.run_passes(cycle);
    const Figures passes_first = soak.take_figures();
    auto start = std::chrono::steady_clock::now();
    const long long chunk = 1000 * cycle;
    for (long long done = 2 * cycle; done < passes; done += chunk)
        soak.run_passes(std::min(chunk, passes - done));
    soak.take_figures();
    soak.run_passes(cycle);
    steady =
        report("passes", passes, seconds_since(start), passes_first, soak.take_figures()) && steady;

    // The queues of keys and clicks settle into their blocks over the first few trips.
    for (int i = 0; i < 10; ++i)
        soak.round_trip();
    soak.take_figures();
    soak.round_trip();
    const Figures trips_first = soak.take_figures();
    start = std::chrono::steady_clock::now();
    for (long long i = 1; i < round_trips - 1; ++i)
        soak.round_trip();
    soak.take_figures();
    soak.round_trip();
    steady = report("round trips", round_trips, seconds_since(start), trips_first,
                    soak.take_figures()) &&
             steady;
    return steady ? 0 : 1;
}
