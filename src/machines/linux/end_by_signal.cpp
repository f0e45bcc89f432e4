// The end of the process by a signal's default action.
#include "machines/linux/end_by_signal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace stundenring::linux_system {

void end_by_signal(int signal_number) {
    struct sigaction default_action {};
    sigemptyset(&default_action.sa_mask);
    default_action.sa_handler = SIG_DFL;
    sigaction(signal_number, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    // It may be held (inside its own handler, or by the caller's mask): let go, it ends the
    // process before raise returns.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

}  // namespace stundenring::linux_system
