// The steady sleep of a real machine: until one of its descriptors has something to read or a
// deadline passes.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "machines/linux/descriptor.h"

namespace stundenring::linux_system {

// How a long errand (lp running, the system deciding on a clock set) sleeps in the machine's
// own sleep: until one of the errand's descriptors is ready (their revents filled in; a
// negative descriptor is not watched) or the monotonic clock reaches deadline_ns, or earlier
// for any reason. False when the program is to end: the errand then stops at once.
using DescriptorWait =
    std::function<bool(std::span<pollfd> descriptors, std::int64_t deadline_ns)>;

// Sleeps on a fixed set of descriptors through epoll, which leaves them alone when the sleep
// simply runs out: ppoll looks at every descriptor on the way in and out of each sleep, about a
// fifth more CPU a wake-up for a terminal and a pipe. Where epoll cannot take a descriptor or
// the kernel lacks epoll_pwait2, it sleeps in ppoll instead. The deadline is a timer among the
// descriptors: the kernel lets a sleep with a timeout end up to a thousandth of it late (a
// millisecond for a second's sleep), a timer set for the time left wakes when it has passed.
class DescriptorSleep {
public:
    explicit DescriptorSleep(std::initializer_list<int> descriptors);
    DescriptorSleep(const DescriptorSleep&) = delete;
    DescriptorSleep& operator=(const DescriptorSleep&) = delete;

    // Until deadline_ns (monotonic) at the latest, or a signal. events[i] gets the poll events
    // (POLLIN, POLLHUP, POLLERR) of the i-th descriptor; the number of descriptors with events,
    // 0 when the time ran out, -1 for a signal. Descriptors of an errand, watched for the
    // events they ask for, are also watched: their revents are filled in and count too.
    int sleep_until(std::int64_t deadline_ns, std::span<short> events,
                    std::span<pollfd> also_watched = {});

private:
    int poll_until(std::int64_t deadline_ns, std::span<short> events,
                   std::span<pollfd> also_watched);

    std::vector<int> descriptors_;
    Descriptor epoll_;
    Descriptor deadline_timer_;  // a timerfd in epoll_, when the kernel gave one
};

}  // namespace stundenring::linux_system
