// Sleeping on a machine's descriptors with epoll_pwait2, or with ppoll where that is missing.
#include "machines/linux/descriptor_sleep.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <ctime>

#include "machines/linux/system_clock.h"

namespace stundenring::linux_system {

namespace {

// epoll's event bits are poll's.
static_assert(EPOLLIN == POLLIN && EPOLLHUP == POLLHUP && EPOLLERR == POLLERR);

// Room for every descriptor and the deadline's timer to report at once.
constexpr std::size_t most_descriptors = 4;
constexpr std::uint64_t deadline_timer_key = most_descriptors;

}  // namespace

DescriptorSleep::DescriptorSleep(std::initializer_list<int> descriptors)
    : descriptors_(descriptors), epoll_(epoll_create1(EPOLL_CLOEXEC)) {
    assert(descriptors_.size() <= most_descriptors);
    for (std::size_t i = 0; epoll_ && i < descriptors_.size(); ++i) {
        epoll_event wanted{};
        wanted.events = EPOLLIN;
        wanted.data.u64 = i;
        if (epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, descriptors_[i], &wanted) != 0) {
            epoll_.reset();  // a descriptor epoll does not take, such as a regular file
        }
    }
    if (!epoll_) return;
    deadline_timer_.reset(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    epoll_event wanted{};
    wanted.events = EPOLLIN;
    wanted.data.u64 = deadline_timer_key;
    if (deadline_timer_ &&
        epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, deadline_timer_.get(), &wanted) != 0)
        deadline_timer_.reset();
}

int DescriptorSleep::sleep_until(std::int64_t deadline_ns, std::span<short> events,
                                 std::span<pollfd> also_watched) {
    assert(events.size() == descriptors_.size());
    std::fill(events.begin(), events.end(), short{0});
    // An errand's descriptors come and go and ask for changing events: one ppoll for them is
    // cheaper than adding them to epoll and taking them out again.
    if (!epoll_ || !also_watched.empty()) return poll_until(deadline_ns, events, also_watched);
    epoll_event ready[most_descriptors + 1];
    const timespec timeout = time_until(deadline_ns);
    const timespec* limit = &timeout;
    // Setting the timer also clears what it counted, so that it is readable only once it ran
    // out again. It is set for the time left, not to the instant: a clock read through a
    // library that moves it (as faketime does) is then still the clock the deadline was set
    // by. A deadline already passed asks without sleeping.
    if (deadline_timer_ && (timeout.tv_sec != 0 || timeout.tv_nsec != 0)) {
        const itimerspec left{{0, 0}, timeout};
        if (timerfd_settime(deadline_timer_.get(), 0, &left, nullptr) == 0) limit = nullptr;
    }
    const int count = epoll_pwait2(epoll_.get(), ready, std::size(ready), limit, nullptr);
    if (count < 0 && errno == ENOSYS) {  // a kernel before 5.11
        epoll_.reset();
        return poll_until(deadline_ns, events, also_watched);
    }
    int with_events = 0;
    for (int i = 0; i < count; ++i) {
        if (ready[i].data.u64 == deadline_timer_key) continue;
        events[ready[i].data.u64] = static_cast<short>(ready[i].events);
        ++with_events;
    }
    return count < 0 ? count : with_events;
}

int DescriptorSleep::poll_until(std::int64_t deadline_ns, std::span<short> events,
                                std::span<pollfd> also_watched) {
    std::vector<pollfd> watched;
    for (const int descriptor : descriptors_)
        watched.push_back(pollfd{descriptor, POLLIN, 0});
    watched.insert(watched.end(), also_watched.begin(), also_watched.end());
    const timespec timeout = time_until(deadline_ns);
    const int count = ppoll(watched.data(), watched.size(), &timeout, nullptr);
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i] = watched[i].revents;
    for (std::size_t i = 0; i < also_watched.size(); ++i)
        also_watched[i].revents = watched[events.size() + i].revents;
    return count;
}

}  // namespace stundenring::linux_system
