// The signals by their default action, as signal(7) gives them for Linux.
#include "machines/terminal/signal_roles.h"

#include <csignal>

namespace stundenring::terminal {

SignalRole signal_role(int signal_number) {
    switch (signal_number) {
        case SIGSEGV:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGABRT:
        case SIGTRAP:
        case SIGSYS:
            return SignalRole::crash;
        case SIGHUP:
        case SIGINT:
        case SIGQUIT:
        case SIGPIPE:
        case SIGALRM:
        case SIGTERM:
        case SIGUSR1:
        case SIGUSR2:
        case SIGSTKFLT:
        case SIGXCPU:
        case SIGXFSZ:
        case SIGVTALRM:
        case SIGPROF:
        case SIGIO:
        case SIGPWR:
            return SignalRole::end;
        case SIGTSTP:
        case SIGTTIN:  // sent from outside: stopping without giving the terminal back would
        case SIGTTOU:  // leave the shell its prompt on the program's screen
            return SignalRole::suspend;
        case SIGCONT:
            return SignalRole::resume;
        case SIGWINCH:
            return SignalRole::resize;
        default:
            break;
    }
    // The real-time signals end the process by default; the C library keeps the few below
    // SIGRTMIN for itself.
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return SignalRole::end;
    return SignalRole::left_alone;
}

bool asks_to_stop(int signal_number, int signal_code) {
    if (signal_role(signal_number) != SignalRole::suspend) return false;
    return signal_number == SIGTSTP || signal_code != SI_KERNEL;
}

}  // namespace stundenring::terminal
