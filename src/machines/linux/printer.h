// Printing a page of text on the user's default printer.
#pragma once

#include <string>
#include <string_view>

#include "machines/linux/descriptor_sleep.h"

namespace stundenring::linux_system {

// Hands the UTF-8 page to the default printer, sleeping while lp runs only through `wait` (on
// lp's descriptors); false and a one-line reason when it failed or when `wait` asked to end:
// lp is then ended at once.
bool print_page(std::string_view page, std::string& failure, const DescriptorWait& wait);
// The same, sleeping in poll alone, for a caller that has nothing else to watch.
bool print_page(std::string_view page, std::string& failure);

// Ends the lp that runs now and whatever it started, if any: a crash handler's way out. Safe in
// a signal handler.
void end_running_lp();

// Notes that the process goes on after a stop (SIGCONT): the time lp is given counts only
// while the program runs. Safe in a signal handler.
void note_continued();

}  // namespace stundenring::linux_system
