// What the terminal machine does with each signal, chosen by the signal's default action.
#pragma once

namespace stundenring::terminal {

enum class SignalRole {
    left_alone,  // ignored or stopping by default, or beyond any handler
    end,         // ends the process by default and comes from outside: the program ends the
                 // clean way, and the process then ends by the signal itself
    crash,       // may be a fault of the program itself: the handler restores the terminal
    suspend,     // the suspend key, or kill -TSTP, -TTIN or -TTOU
    resume,      // continued after a stop
    resize,      // the terminal changed its size
};

SignalRole signal_role(int signal_number);

// Whether a signal of the suspend role, with the si_code it came with, asks the program to
// stop. SIGTSTP always does. SIGTTIN and SIGTTOU do when they were sent; raised by the terminal
// itself, they only answer a process of the program's group that touched the terminal from the
// background, which that process's own stop answers.
bool asks_to_stop(int signal_number, int signal_code);

}  // namespace stundenring::terminal
