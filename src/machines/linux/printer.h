// Printing a page of text on the user's default printer.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace stundenring::linux_system {

// How printing sleeps while lp runs: until one of lp's descriptors is ready (their revents
// filled in; a negative descriptor is not watched) or the monotonic clock reaches deadline_ns,
// or earlier for any reason. False when the program is to end: lp is then ended at once.
using PrinterWait = std::function<bool(std::span<pollfd> lp_descriptors, std::int64_t deadline_ns)>;

// Hands the UTF-8 page to the default printer; false and a one-line reason when it failed or
// when `wait` asked to end.
bool print_page(std::string_view page, std::string& failure, const PrinterWait& wait);
// The same, sleeping in poll alone, for a caller that has nothing else to watch.
bool print_page(std::string_view page, std::string& failure);

// Ends the lp that runs now and whatever it started, if any: a crash handler's way out. Safe in
// a signal handler.
void end_running_lp();

// Notes that the process goes on after a stop (SIGCONT): the time lp is given counts only
// while the program runs. Safe in a signal handler.
void note_continued();

}  // namespace stundenring::linux_system
