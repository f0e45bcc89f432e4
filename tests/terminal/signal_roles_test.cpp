// Which signals end the program, which are crashes, and which the machine leaves alone.
#include "machines/terminal/signal_roles.h"

#include <gtest/gtest.h>

#include <csignal>

namespace stundenring::terminal {
namespace {

// Feeds a table of signal numbers to signal_role and compares each answer with the role expected
// for it. The roles follow what a signal does by default, so the ones that dump core over a
// program error are crashes, while SIGQUIT, SIGXCPU and SIGXFSZ count as plain ends although they
// dump core too.
TEST(SignalRolesTest, ByDefaultAction) {
    struct Case {
        int signal_number;
        SignalRole expected;
    };
    // SIGKILL and SIGSTOP can't be caught, so no handler could act on them, and SIGCHLD and SIGURG
    // do nothing by default. SIGRTMIN and SIGRTMAX are the two ends of the real-time range;
    // SIGRTMIN - 1 is the number just below it, which must not slip in.
    const Case cases[] = {
        {SIGHUP, SignalRole::end},         {SIGINT, SignalRole::end},
        {SIGQUIT, SignalRole::end},        {SIGPIPE, SignalRole::end},
        {SIGALRM, SignalRole::end},        {SIGTERM, SignalRole::end},
        {SIGUSR1, SignalRole::end},        {SIGUSR2, SignalRole::end},
        {SIGXCPU, SignalRole::end},        {SIGXFSZ, SignalRole::end},
        {SIGVTALRM, SignalRole::end},      {SIGPROF, SignalRole::end},
        {SIGIO, SignalRole::end},          {SIGPWR, SignalRole::end},
        {SIGSTKFLT, SignalRole::end},      {SIGRTMIN, SignalRole::end},
        {SIGRTMAX, SignalRole::end},       {SIGSEGV, SignalRole::crash},
        {SIGBUS, SignalRole::crash},       {SIGFPE, SignalRole::crash},
        {SIGILL, SignalRole::crash},       {SIGABRT, SignalRole::crash},
        {SIGTRAP, SignalRole::crash},      {SIGSYS, SignalRole::crash},
        {SIGTSTP, SignalRole::suspend},    {SIGCONT, SignalRole::resume},
        {SIGWINCH, SignalRole::resize},    {SIGKILL, SignalRole::left_alone},
        {SIGSTOP, SignalRole::left_alone}, {SIGCHLD, SignalRole::left_alone},
        {SIGURG, SignalRole::left_alone},  {SIGTTIN, SignalRole::suspend},
        {SIGTTOU, SignalRole::suspend},    {SIGRTMIN - 1, SignalRole::left_alone},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a failure, so the number has to be named for each
        // row.
        SCOPED_TRACE(c.signal_number);
        EXPECT_EQ(signal_role(c.signal_number), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::terminal
