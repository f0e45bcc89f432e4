// Printing through the default CUPS destination with lp: no shell, a fixed argument list,
// the page on lp's standard input, and a time limit so the menu is never held for long.
#include "machines/linux/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "console/cp437.h"
#include "machines/linux/system_clock.h"

extern char** environ;

namespace stundenring::linux_system {

namespace {

constexpr std::int64_t time_limit_ns = 5'000'000'000;
constexpr std::size_t kept_error_bytes = 4096;

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// While it lives, a write to a pipe whose reader has gone fails with EPIPE instead of
// ending the program with SIGPIPE.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlocked() {
        const timespec now{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

private:
    sigset_t pipe_, previous_;
};

bool make_pipe(Descriptor& read_end, Descriptor& write_end) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// The first line of what lp said, as one short CP437 line for the alert box.
std::string first_line(const std::string& error_output) {
    std::string line = error_output.substr(0, error_output.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return utf8_to_cp437(line);
}

}  // namespace

bool print_page(std::string_view page, std::string& failure) {
    const SigpipeBlocked sigpipe_blocked;
    Descriptor page_read, page_write, error_read, error_write;
    if (!make_pipe(page_read, page_write) || !make_pipe(error_read, error_write)) {
        failure = "keine Pipe zu lp: " + std::string(std::strerror(errno));
        return false;
    }
    // lp's end of the pipes must block as usual.
    fcntl(page_read.get(), F_SETFL, 0);
    fcntl(error_write.get(), F_SETFL, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, page_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_write.get(), STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // lp gets the signal handling a program expects, whatever ours is.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    char program[] = "lp";
    char title_option[] = "-t";
    char title[] = "Stundenring";
    char* argv[] = {program, title_option, title, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    page_read.reset();
    error_write.reset();
    if (spawned != 0) {
        failure = spawned == ENOENT ? "lp nicht gefunden (Paket cups-client)"
                                    : "lp startet nicht: " + std::string(std::strerror(spawned));
        return false;
    }

    // Feed the page and collect lp's complaints until it closes its end or time runs out.
    const std::int64_t deadline = monotonic_ns() + time_limit_ns;
    std::string error_output;
    std::size_t written = 0;
    bool timed_out = false;
    while (error_read.get() >= 0) {
        if (written == page.size()) page_write.reset();
        const std::int64_t left_ns = deadline - monotonic_ns();
        if (left_ns <= 0) {
            timed_out = true;
            break;
        }
        std::array<pollfd, 2> fds{{{error_read.get(), POLLIN, 0}, {page_write.get(), POLLOUT, 0}}};
        const int ready = poll(fds.data(), page_write.get() >= 0 ? 2 : 1,
                               static_cast<int>(left_ns / 1'000'000) + 1);
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & (POLLERR | POLLHUP)) {
            page_write.reset();  // lp does not read: what it says will tell why
        } else if (fds[1].revents & POLLOUT) {
            const ssize_t n = write(page_write.get(), page.data() + written, page.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) page_write.reset();
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const ssize_t n = read(error_read.get(), buffer, sizeof buffer);
            if (n > 0 && error_output.size() < kept_error_bytes) {
                error_output.append(buffer, static_cast<std::size_t>(n));
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) error_read.reset();
        }
    }
    page_write.reset();
    error_read.reset();

    // lp closed its error output; its exit follows at once, unless time ran out.
    int status = 0;
    pid_t waited = 0;
    while (!timed_out && (waited = waitpid(pid, &status, WNOHANG)) == 0) {
        if (monotonic_ns() >= deadline) {
            timed_out = true;
            break;
        }
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    if (timed_out) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        failure = "lp antwortet nicht (nach 5 Sekunden beendet)";
        return false;
    }
    if (waited < 0) {
        failure = "lp: Ende nicht feststellbar";
        return false;
    }
    if (WIFSIGNALED(status)) {
        failure = "lp durch Signal " + std::to_string(WTERMSIG(status)) + " beendet";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = first_line(error_output);
        if (failure.empty()) failure = "lp meldet Fehler " + std::to_string(WEXITSTATUS(status));
        return false;
    }
    return true;
}

}  // namespace stundenring::linux_system
