// Ending signals with a deadline for the clean end.
#include "machines/window/end_signals.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cassert>

#include "machines/linux/end_by_signal.h"
#include "machines/linux/printer.h"

namespace stundenring::window {

namespace {

constexpr std::array<int, 4> taken_signals = {SIGTERM, SIGINT, SIGHUP, SIGALRM};
std::array<struct sigaction, taken_signals.size()> previous_actions{};
std::array<bool, taken_signals.size()> taken{};
volatile sig_atomic_t end_signal = 0;  // the first that asked for the end
bool watching = false;
std::atomic_flag ending = ATOMIC_FLAG_INIT;  // always lock-free: fit for a signal handler

void on_end_signal(int signal_number) {
    if (end_signal != 0) return;
    end_signal = signal_number;
    const itimerval grace{{0, 0}, {0, end_grace_us}};
    setitimer(ITIMER_REAL, &grace, nullptr);
}

// The first caller of an end at once goes on; a later one waits for it to end the process.
void claim_the_end() {
    if (ending.test_and_set()) {
        while (true)
            pause();  // the first caller's end ends this thread too
    }
}

// The clean end did not come in time: the end it would have been, at once. A SIGALRM from
// outside, before any ending signal, ends the process as its default action would.
void on_grace_over(int) {
    claim_the_end();
    linux_system::end_running_lp();
    linux_system::end_by_signal(end_signal != 0 ? end_signal : SIGALRM);
}

}  // namespace

EndSignals::EndSignals() {
    assert(!watching && "one set of end signals at a time: the handlers are process-wide");
    watching = true;
    end_signal = 0;
    for (std::size_t i = 0; i < taken_signals.size(); ++i) {
        const int signal_number = taken_signals[i];
        if (sigaction(signal_number, nullptr, &previous_actions[i]) != 0) continue;
        // A signal the caller ignores (nohup) stays ignored.
        if (previous_actions[i].sa_handler == SIG_IGN && signal_number != SIGALRM) continue;
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: the machine's sleep returns for the request to be seen.
        action.sa_handler = signal_number == SIGALRM ? on_grace_over : on_end_signal;
        taken[i] = sigaction(signal_number, &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    for (std::size_t i = 0; i < taken_signals.size(); ++i) {
        if (taken[i]) sigaction(taken_signals[i], &previous_actions[i], nullptr);
        taken[i] = false;
    }
    watching = false;
    if (const int signal_number = end_signal; signal_number != 0)
        linux_system::end_by_signal(signal_number);
}

int EndSignals::ending_signal() const {
    return end_signal;
}

void end_at_once(int status, std::string_view message) {
    claim_the_end();
    if (!message.empty()) {
        const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
        static_cast<void>(written);  // a standard error that is gone changes nothing
    }
    linux_system::end_running_lp();
    _exit(status);
}

}  // namespace stundenring::window
