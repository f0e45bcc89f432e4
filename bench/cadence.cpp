// The main cycle's beat on the real timer, beside the kernel's own wake-up latency.
// Prints one JSON object for the bench's report.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/console.h"
#include "core/app_state.h"
#include "core/main_screen.h"
#include "machines/linux/descriptor_sleep.h"
#include "machines/linux/system_clock.h"
#include "real_timer_machine.h"

namespace {

using namespace stundenring;

constexpr std::int64_t pass_ticks = 3;

// Nearest rank: the smallest value with at least `fraction` of the values at or below it.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double v : values)
        sum += v;
    return values.empty() ? NAN : sum / values.size();
}

double max_of(const std::vector<double>& values) {
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

void print_spread(const char* name, const std::vector<double>& values_us) {
    std::printf("\"%s\": {\"n\": %zu, \"p50_us\": %.1f, \"p99_us\": %.1f, \"max_us\": %.1f}", name,
                values_us.size(), percentile(values_us, 0.5), percentile(values_us, 0.99),
                max_of(values_us));
}

// How late the kernel wakes a sleeper whose deadline is sleep_ns away, `samples` times.
template <typename Sleep>
std::vector<double> wake_latencies_us(int samples, std::int64_t sleep_ns, Sleep sleep_until) {
    std::vector<double> late_us;
    late_us.reserve(samples);
    for (int i = 0; i < samples; ++i) {
        const std::int64_t deadline_ns = linux_system::monotonic_ns() + sleep_ns;
        sleep_until(deadline_ns);
        late_us.push_back((linux_system::monotonic_ns() - deadline_ns) / 1e3);
    }
    return late_us;
}

timespec to_timespec(std::int64_t ns) {
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Both sleeps side by side on two threads, so that they see the same moments of the machine.
int latency(int samples, std::int64_t sleep_ns) {
    std::vector<double> nanosleep_late, epoll_late;
    std::thread nanosleeper([&] {
        nanosleep_late = wake_latencies_us(samples, sleep_ns, [](std::int64_t deadline_ns) {
            const timespec at = to_timespec(deadline_ns);
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
            }
        });
    });
    // As the terminal and window machines sleep between passes.
    linux_system::DescriptorSleep sleep{};
    epoll_late = wake_latencies_us(
        samples, sleep_ns, [&](std::int64_t deadline_ns) { sleep.sleep_until(deadline_ns, {}); });
    nanosleeper.join();
    std::printf("{\"sleep_ms\": %.3f, ", sleep_ns / 1e6);
    print_spread("clock_nanosleep", nanosleep_late);
    std::printf(", ");
    print_spread("epoll", epoll_late);
    // A pass period is the gap between two wake-ups, so its deviation from three ticks is the
    // change of the lateness from one wake-up to the next: the limit the kernel sets for it.
    std::vector<double> epoll_change_us;
    for (std::size_t i = 1; i < epoll_late.size(); ++i)
        epoll_change_us.push_back(std::abs(epoll_late[i] - epoll_late[i - 1]));
    std::printf(", ");
    print_spread("epoll_period_deviation", epoll_change_us);
    std::printf("}\n");
    return 0;
}

// The CPU of wake-ups alone: a process that does nothing but sleep `samples` times, as a machine
// sleeps between two passes. The floor under any program that wakes that often.
int wakes(int samples, std::int64_t sleep_ns) {
    const auto cpu_ns = [] {
        timespec used{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
        return std::int64_t{used.tv_sec} * 1'000'000'000 + used.tv_nsec;
    };
    const std::int64_t began_ns = linux_system::monotonic_ns(), began_cpu_ns = cpu_ns();
    linux_system::DescriptorSleep sleep{};
    for (int i = 0; i < samples; ++i)
        sleep.sleep_until(linux_system::monotonic_ns() + sleep_ns, {});
    const double cpu_s = (cpu_ns() - began_cpu_ns) / 1e9;
    const double elapsed_s = (linux_system::monotonic_ns() - began_ns) / 1e9;
    std::printf(
        "{\"wakes\": %d, \"per_second\": %.3f, \"cpu_percent\": %.5f, "
        "\"us_per_wake\": %.2f}\n",
        samples, samples / elapsed_s, cpu_s / elapsed_s * 100, cpu_s * 1e6 / samples);
    return 0;
}

// The live overview for `periods` pass periods, then a blank takes it to the menu.
int live(int periods) {
    bench::RealTimerMachine machine(periods + 1);
    Console console(machine);
    AppState state{};
    start_up(console);
    main_screen_entry(state);
    const ScreenId next = main_screen_redraw(state, console);
    if (next != ScreenId::main_menu) return 1;

    const std::vector<std::int64_t> ends = bench::pause_ends(machine);
    const double specified_ms = pass_ticks / 18.2065 * 1e3;
    std::vector<double> period_ms, deviation_us;
    // The cycle sleeps through quiet passes: a gap between two wake-ups spans whole passes,
    // and its deviation from them is how far the later wake-up is off its grid instant.
    for (std::size_t i = 1; i < ends.size(); ++i) {
        const double gap_ms = (ends[i] - ends[i - 1]) / 1e6;
        const double passes = std::max(1.0, std::round(gap_ms / specified_ms));
        period_ms.push_back(gap_ms / passes);
        deviation_us.push_back(std::abs(gap_ms - passes * specified_ms) * 1e3);
    }
    // How late each pause ended after its deadline: the wake-up latency inside the program.
    std::vector<double> late_us;
    std::int64_t deadline_ns = -1;
    for (const bench::WaitRecord& wait : machine.waits()) {
        if (machine.is_pause(wait.deadline_ns)) deadline_ns = wait.deadline_ns;
        if (wait.deadline_ns == deadline_ns && wait.returned_ns >= deadline_ns) {
            late_us.push_back((wait.returned_ns - deadline_ns) / 1e3);
            deadline_ns = -1;
        }
    }
    const double mean_ms = mean(period_ms);
    const auto over_1ms = [](const std::vector<double>& values_us) {
        return std::count_if(values_us.begin(), values_us.end(),
                             [](double us) { return us >= 1000; });
    };
    std::printf(
        "{\"periods\": %zu, \"periods_over_1ms\": %td, \"wakes_over_1ms\": %td, "
        "\"specified_ms\": %.4f, "
        "\"mean_ms\": %.4f, \"mean_error_percent\": %.5f, ",
        period_ms.size(), over_1ms(deviation_us), over_1ms(late_us), specified_ms, mean_ms,
        (mean_ms - specified_ms) / specified_ms * 100);
    print_spread("deviation", deviation_us);
    std::printf(", ");
    print_spread("pause_end_late", late_us);
    std::printf("}\n");
    return 0;
}

// A whole own-time run: from the redraw that shows the banner to the 130th pass that ends it.
int own_time() {
    bench::RealTimerMachine machine;
    Console console(machine);
    AppState state{};
    start_up(console);
    state.display_mode = 1;
    state.entered_time.assign("12:00:00");
    const std::int64_t start_ns = linux_system::monotonic_ns();
    const ScreenId next = main_screen_redraw(state, console);
    const std::int64_t end_ns = linux_system::monotonic_ns();
    if (next != ScreenId::clock_restore) return 1;
    const std::size_t wakes = bench::pause_ends(machine).size();
    // The first pause ends at the third tick boundary from wherever the run began, so the run
    // lasts between 386 and 387 ticks.
    std::printf("{\"wakes\": %zu, \"length_s\": %.4f, \"shortest_s\": %.4f, \"longest_s\": %.4f}\n",
                wakes, (end_ns - start_ns) / 1e9, 386 / 18.2065, 387 / 18.2065);
    return 0;
}

// The least a terminal clock that shows seconds can do: wake as each second begins and write it
// to the terminal, nothing else. Runs until it is ended; the bench measures it in tmux like the
// programs it compares.
int terminal_floor() {
    linux_system::DescriptorSleep sleep{};
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
    while (true) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        sleep.sleep_until(linux_system::monotonic_ns() + 1'000'000'000 - now.tv_nsec, {});
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        char text[32];
        const int length = std::snprintf(text, sizeof text, "\x1b[1;72H%02d:%02d:%02d",
                                         local.tm_hour, local.tm_min, local.tm_sec);
        if (write(STDOUT_FILENO, text, static_cast<std::size_t>(length)) < 0) return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    const long sleep_us = argc > 3 ? std::atol(argv[3]) : 0;
    if (mode == "latency")
        return latency(count > 0 ? count : 1000, sleep_us > 0 ? sleep_us * 1000 : 2'000'000);
    if (mode == "live") return live(count > 0 ? count : 130);
    if (mode == "own_time") return own_time();
    if (mode == "terminal_floor") return terminal_floor();
    if (mode == "wakes")
        return wakes(count > 0 ? count : 180, sleep_us > 0 ? sleep_us * 1000 : 164'776'000);
    std::fprintf(stderr,
                 "usage: bench_cadence latency [SAMPLES [SLEEP_US]] | live [PERIODS] | own_time | "
                 "wakes [SAMPLES [SLEEP_US]] | terminal_floor\n");
    return 2;
}
