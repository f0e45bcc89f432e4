// Which signals end the program, which are crashes, and which the machine leaves alone.
#include "machines/terminal/signal_roles.h"

#include <gtest/gtest.h>

#include <csignal>

namespace stundenring::terminal {
namespace {

// Checks two decisions about signals: signal_role() sorts a signal by its number alone, and
// asks_to_stop() also looks at where it came from. The two meet at the suspend role, which
// SIGTSTP, SIGTTIN and SIGTTOU share: only the second function tells a real request to stop from
// the terminal's answer to a background access.
TEST(SignalRolesTest, ByDefaultAction) {
    struct Case {
        int signal_number;
        SignalRole expected;
    };
    // SIGKILL and SIGSTOP can't be caught, so they are left alone. The C library keeps the lowest
    // real-time signals for its own threads and starts SIGRTMIN above them, which is why SIGRTMIN
    // - 1 is left alone although SIGRTMIN itself ends the program.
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
        SCOPED_TRACE(c.signal_number);
        EXPECT_EQ(signal_role(c.signal_number), c.expected);
    }
}

// The suspend key and kill stop the program; the terminal's answer to a background access does
// not, nor does a signal of another role.
TEST(SignalRolesTest, AsksToStop) {
    struct Case {
        int signal_number;
        int signal_code;
        bool expected;
    };
    // SI_KERNEL marks a signal raised by the kernel, which includes its terminal driver; SI_USER,
    // SI_QUEUE and SI_TKILL mark one sent by a process. SIGTSTP counts from either source, SIGTTIN
    // and SIGTTOU only from a process.
    const Case cases[] = {
        {SIGTSTP, SI_KERNEL, true}, {SIGTSTP, SI_USER, true},  {SIGTSTP, SI_TKILL, true},
        {SIGTTIN, SI_USER, true},   {SIGTTIN, SI_QUEUE, true}, {SIGTTIN, SI_KERNEL, false},
        {SIGTTOU, SI_USER, true},   {SIGTTOU, SI_TKILL, true}, {SIGTTOU, SI_KERNEL, false},
        {SIGCONT, SI_USER, false},  {SIGTERM, SI_USER, false}, {SIGWINCH, SI_KERNEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.signal_number << " " << c.signal_code);
        EXPECT_EQ(asks_to_stop(c.signal_number, c.signal_code), c.expected);
    }
}

}  // namespace
}  // namespace stundenring::terminal
