// The clock as texts, setting it from typed texts, and the timer's ticks.
#include "console/clock_text.h"
#include "console/console.h"

namespace stundenring {

namespace {

// 18.2065 ticks a second, as whole numbers so tick starts and tick counts agree exactly.
constexpr unsigned long long ticks_per_1e4_seconds = 182065;
constexpr unsigned long long ns_per_1e4_seconds = 10'000'000'000'000ULL;
__extension__ typedef unsigned __int128 Wide;

}  // namespace

LocalDateTime Console::clock_reading() {
    return machine_.local_time();
}

std::string Console::clock_time() {
    return time_text(machine_.local_time().time);
}

std::string Console::clock_date() {
    return date_text(machine_.local_time().date);
}

std::string Console::set_clock_time(std::string_view text) {
    std::string refusal;
    if (const auto time = read_clock_time(text)) machine_.set_time_of_day(*time, refusal, *this);
    if (end_status_) throw ProgramEnd{*end_status_};
    return refusal;
}

std::string Console::set_clock_date(std::string_view text) {
    std::string refusal;
    if (const auto date = read_clock_date(text)) machine_.set_date(*date, refusal, *this);
    if (end_status_) throw ProgramEnd{*end_status_};
    return refusal;
}

std::int64_t ticks_elapsed(std::int64_t elapsed_ns) {
    if (elapsed_ns <= 0) return 0;
    return static_cast<std::int64_t>(Wide{static_cast<unsigned long long>(elapsed_ns)} *
                                     ticks_per_1e4_seconds / ns_per_1e4_seconds);
}

std::int64_t tick_start_ns(std::int64_t tick) {
    if (tick <= 0) return 0;
    const Wide scaled = Wide{static_cast<unsigned long long>(tick)} * ns_per_1e4_seconds;
    return static_cast<std::int64_t>((scaled + ticks_per_1e4_seconds - 1) / ticks_per_1e4_seconds);
}

std::int64_t Console::tick_count() {
    return ticks_elapsed(machine_.monotonic_ns() - tick_origin_ns_);
}

Console::TimedReading Console::timed_reading() {
    // The console's time is taken first: a second that begins between the two reads is then
    // foreseen early, never late.
    const std::int64_t at_ns = machine_.monotonic_ns() - tick_origin_ns_;
    return TimedReading{machine_.local_time(), at_ns};
}

}  // namespace stundenring
