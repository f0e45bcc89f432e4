// Printing through the default CUPS destination with lp: no shell, a fixed argument list,
// the page on lp's standard input, and a time limit so the menu is never held for long.
#include "machines/linux/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "machines/linux/descriptor.h"
#include "machines/linux/print_failure.h"
#include "machines/linux/system_clock.h"

extern char** environ;

namespace stundenring::linux_system {

namespace {

// Counted only while the program runs: a stop (Ctrl+Z) is not lp's slowness.
constexpr std::int64_t time_limit_ns = 5'000'000'000;
// How often lp's end is looked for when the kernel gives no descriptor for it.
constexpr std::int64_t end_look_ns = 5'000'000;
constexpr std::size_t kept_error_bytes = 4096;
constexpr int error_pieces_after_exit = 16;  // of 4 KiB: a pipe's 64 KiB

bool make_pipe(Descriptor& read_end, Descriptor& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// The page goes through a socket rather than a pipe: a write with MSG_NOSIGNAL to an lp that
// has gone fails with EPIPE, without a SIGPIPE that would end the program.
bool make_page_channel(Descriptor& lp_end, Descriptor& our_end) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
    lp_end.reset(fds[0]);
    our_end.reset(fds[1]);
    return shutdown(fds[0], SHUT_WR) == 0 && shutdown(fds[1], SHUT_RD) == 0;
}

// How a run of lp went, as the process side sees it; the reason for the user is made from it
// apart.
struct LpRun {
    enum Outcome { exited, no_pipe, not_started, timed_out, ended, lost } outcome = exited;
    int error = 0;   // no_pipe, not_started: the system's error
    int status = 0;  // exited: waitpid's status
    std::string error_output;
};

volatile pid_t lp_running = 0;
std::atomic<std::int64_t> continued_ns{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "set in a signal handler");

// lp leads a process group of its own; ending it ends everything it started (a shell script's
// children), which would otherwise live on in the terminal's foreground group. Only while lp
// is not reaped yet: its pid then still names the group.
void end_group(pid_t pid) {
    kill(-pid, SIGKILL);
}

// Whether lp has exited, without reaping it.
bool has_exited(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Takes one piece of what lp has written to its error output, without waiting; false when
// nothing more is there now. The pipe is closed at its end.
bool read_error_output(Descriptor& error_read, LpRun& run) {
    if (error_read.get() < 0) return false;
    char buffer[4096];
    const ssize_t n = read(error_read.get(), buffer, sizeof buffer);
    if (n > 0 && run.error_output.size() < kept_error_bytes)
        run.error_output.append(buffer, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) error_read.reset();
    return n > 0;
}

// lp with its standard input and error output on the given descriptors, in a process group of
// its own and with the signal handling a program expects, whatever ours is. Its pid, or the
// error of posix_spawnp.
struct Spawned {
    pid_t pid = -1;
    int error = 0;
};
Spawned spawn_lp(const Descriptor& page_read, const Descriptor& error_write) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, page_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    char program[] = "lp";
    char title_option[] = "-t";
    char title[] = "Stundenring";
    char* argv[] = {program, title_option, title, nullptr};
    Spawned spawned;
    spawned.error = posix_spawnp(&spawned.pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

// The running time lp has had, a stop of the program (Ctrl+Z) not counted.
class RunningTime {
public:
    std::int64_t now_counted() {
        const std::int64_t now_ns = monotonic_ns();
        // A stop meanwhile: only the time since the program went on counts.
        counted_to_ns_ = std::max(counted_to_ns_, continued_ns.load());
        running_ns_ += std::max<std::int64_t>(now_ns - counted_to_ns_, 0);
        counted_to_ns_ = now_ns;
        return running_ns_;
    }

private:
    std::int64_t running_ns_ = 0;
    std::int64_t counted_to_ns_ = monotonic_ns();
};

// Feeds the page to a running lp and collects its complaints until it exits, or its running
// time runs out, or the program is to end. What it says is read until it exits, not until its
// error output closes: a child of lp may hold that open.
void feed_lp(pid_t pid, std::string_view page, Descriptor& page_write, Descriptor& error_read,
             const DescriptorWait& wait, LpRun& run) {
    // Readable once lp has ended; without it (an old kernel) its end is looked for often.
    const Descriptor lp_end(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    RunningTime running;
    std::size_t written = 0;
    while (true) {
        if (written == page.size()) page_write.reset();
        const std::int64_t running_ns = running.now_counted();
        if (has_exited(pid)) return;
        if (running_ns >= time_limit_ns) {
            run.outcome = LpRun::timed_out;
            return;
        }
        std::array<pollfd, 3> fds{{{error_read.get(), POLLIN, 0},
                                   {page_write.get(), POLLOUT, 0},
                                   {lp_end.get(), POLLIN, 0}}};
        const std::int64_t left_ns = time_limit_ns - running_ns;
        const std::int64_t wake_ns =
            monotonic_ns() + (lp_end ? left_ns : std::min(left_ns, end_look_ns));
        if (!wait(fds, wake_ns)) {
            run.outcome = LpRun::ended;
            return;
        }
        if (fds[1].revents & (POLLERR | POLLHUP)) {
            page_write.reset();  // lp does not read: what it says will tell why
        } else if (fds[1].revents & POLLOUT) {
            const ssize_t n =
                send(page_write.get(), page.data() + written, page.size() - written, MSG_NOSIGNAL);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) page_write.reset();
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_error_output(error_read, run);
    }
}

// Starts lp with the page on its standard input, collects its complaints and its end, and
// sleeps only through `wait`, so that the machine stays responsive however long lp takes.
LpRun run_lp(std::string_view page, const DescriptorWait& wait) {
    Descriptor page_read, page_write, error_read, error_write;
    if (!make_page_channel(page_read, page_write) || !make_pipe(error_read, error_write))
        return {LpRun::no_pipe, errno, 0, {}};
    // lp's end of the pipes must block as usual.
    fcntl(page_read.get(), F_SETFL, 0);
    fcntl(error_write.get(), F_SETFL, 0);
    const Spawned spawned = spawn_lp(page_read, error_write);
    page_read.reset();
    error_write.reset();
    if (spawned.error != 0) return {LpRun::not_started, spawned.error, 0, {}};
    const pid_t pid = spawned.pid;
    lp_running = pid;

    LpRun run;
    feed_lp(pid, page, page_write, error_read, wait, run);
    // What lp said before it exited is in the pipe already; a child of lp may go on writing,
    // so no more than a pipe holds is taken.
    for (int piece = 0; run.outcome == LpRun::exited && piece < error_pieces_after_exit &&
                        read_error_output(error_read, run);
         ++piece) {
    }
    end_group(pid);
    if (waitpid(pid, &run.status, 0) < 0 && run.outcome == LpRun::exited) run.outcome = LpRun::lost;
    lp_running = 0;
    return run;
}

bool poll_only(std::span<pollfd> descriptors, std::int64_t deadline_ns) {
    const std::int64_t left_ns = std::max<std::int64_t>(deadline_ns - monotonic_ns(), 0);
    poll(descriptors.data(), descriptors.size(), static_cast<int>((left_ns + 999'999) / 1'000'000));
    return true;
}

}  // namespace

bool print_page(std::string_view page, std::string& failure, const DescriptorWait& wait) {
    const LpRun run = run_lp(page, wait);
    switch (run.outcome) {
        case LpRun::no_pipe:
            failure = "keine Pipe zu lp: " + std::string(std::strerror(run.error));
            return false;
        case LpRun::not_started:
            failure = run.error == ENOENT
                          ? "lp nicht gefunden (Paket cups-client)"
                          : "lp startet nicht: " + std::string(std::strerror(run.error));
            return false;
        case LpRun::timed_out:
            failure = "lp antwortet nicht (nach 5 Sekunden beendet)";
            return false;
        case LpRun::ended:
            failure = "Programmende";
            return false;
        case LpRun::lost:
            failure = "lp: Ende nicht feststellbar";
            return false;
        case LpRun::exited:
            break;
    }
    const int status = run.status;
    if (WIFSIGNALED(status)) {
        failure = "lp durch Signal " + std::to_string(WTERMSIG(status)) + " beendet";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = print_failure_reason(run.error_output, WEXITSTATUS(status), &ask_print_server);
        return false;
    }
    return true;
}

bool print_page(std::string_view page, std::string& failure) {
    return print_page(page, failure, poll_only);
}

void end_running_lp() {
    if (const pid_t lp = lp_running; lp > 0) end_group(lp);
}

void note_continued() {
    continued_ns.store(monotonic_ns());
}

}  // namespace stundenring::linux_system
