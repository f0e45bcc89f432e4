// The first handshake with an X11 or Wayland display, on a socket of its own that is closed
// again before the display library opens its connection.
#include "machines/linux/display_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "machines/linux/system_clock.h"

namespace stundenring::linux_system {

namespace {

bool named(const char* value) {
    return value != nullptr && *value != '\0';
}

// Closes a socket when it goes out of scope.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

enum class Reply { answered, silent, unreachable };

// How far what a display sent back has come: its protocol's whole first answer, the beginning
// of one, or something no display of the protocol would send.
enum class Answer { whole, partial, foreign };

// The first message of a protocol, and how to tell its answer.
struct Hello {
    std::string_view message;
    Answer (*check)(std::string_view received);
};

// Rounded up: a poll that ended a little early would leave the rest of the limit unused.
int milliseconds_until(std::int64_t deadline_ns) {
    const std::int64_t left_ns = std::max<std::int64_t>(deadline_ns - monotonic_ns(), 0);
    return static_cast<int>((left_ns + 999'999) / 1'000'000);
}

// Connects without blocking past the deadline; true once connected.
bool connect_by(int fd, const sockaddr* address, socklen_t size, std::int64_t deadline_ns) {
    if (connect(fd, address, size) == 0) return true;
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t error_size = sizeof error;
    return poll(&wait, 1, milliseconds_until(deadline_ns)) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0;
}

// Sends the first message and reads the reply until its check finds it whole. A reply that
// stays short until the deadline is silence, as is one of another protocol: the display
// library would wait for ever for the rest, or choke on it. A connection closed before the
// whole reply came is unreachable: the library fails at once there too.
Reply ask(int fd, const Hello& hello, std::int64_t deadline_ns) {
    if (send(fd, hello.message.data(), hello.message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(hello.message.size()))
        return Reply::unreachable;
    std::string received;
    pollfd wait{fd, POLLIN, 0};
    while (true) {
        const int ready = poll(&wait, 1, milliseconds_until(deadline_ns));
        if (ready == 0) return Reply::silent;
        if (ready < 0 && errno != EINTR) return Reply::unreachable;
        if (ready < 0) continue;
        std::array<char, 4096> buffer;
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Reply::unreachable;
        received.append(buffer.data(), static_cast<std::size_t>(n));
        switch (hello.check(received)) {
            case Answer::whole:
                return Reply::answered;
            case Answer::foreign:
                return Reply::silent;
            case Answer::partial:
                break;
        }
    }
}

Reply ask_unix(const std::string& path, bool abstract, const Hello& hello,
               std::int64_t deadline_ns) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return Reply::unreachable;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
    const Socket client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (client.get() < 0 ||
        !connect_by(client.get(), reinterpret_cast<const sockaddr*>(&address), size, deadline_ns))
        return Reply::unreachable;
    return ask(client.get(), hello, deadline_ns);
}

Reply ask_tcp(const std::string& host, int port, const Hello& hello, std::int64_t deadline_ns) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return Reply::unreachable;
    Reply reply = Reply::unreachable;
    for (const addrinfo* entry = found; entry != nullptr && reply == Reply::unreachable;
         entry = entry->ai_next) {
        const Socket client(
            socket(entry->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (client.get() >= 0 &&
            connect_by(client.get(), entry->ai_addr, entry->ai_addrlen, deadline_ns))
            reply = ask(client.get(), hello, deadline_ns);
    }
    freeaddrinfo(found);
    return reply;
}

// An X11 connection set-up without authorization, in this machine's byte order: protocol
// 11.0. The server answers with success, a refusal or a request to authenticate.
constexpr std::array<char, 12> x11_set_up() {
    std::array<char, 12> message{};
    message[0] = std::endian::native == std::endian::little ? 'l' : 'B';
    message[std::endian::native == std::endian::little ? 2 : 3] = 11;
    return message;
}

// A number of the X11 set-up reply, in the byte order the set-up asked for: the machine's.
std::uint32_t x11_number(std::string_view reply, std::size_t at, std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::size_t byte = std::endian::native == std::endian::little ? bytes - 1 - i : i;
        value = value << 8 | static_cast<std::uint8_t>(reply[at + byte]);
    }
    return value;
}

// The X11 set-up reply: a status (0 refused, 1 accepted, 2 authenticate), for the first two
// the protocol's major version 11, and in each form the length of what follows the first 8
// bytes, in 4-byte units. An accepted set-up must have room in that length for its fixed part,
// the vendor's name, the pixmap formats and one screen at least; a refusal for its reason.
// Nothing may follow the reply before the client's first request.
Answer x11_set_up_answer(std::string_view received) {
    constexpr std::size_t header_bytes = 8, accepted_fixed_bytes = 40, screen_bytes = 40;
    const auto status = static_cast<std::uint8_t>(received[0]);
    if (status > 2) return Answer::foreign;
    if (received.size() < header_bytes) return Answer::partial;
    if (status != 2 && x11_number(received, 2, 2) != 11) return Answer::foreign;
    const std::size_t length = header_bytes + 4 * std::size_t{x11_number(received, 6, 2)};
    if (received.size() > length) return Answer::foreign;
    if (status == 0 && header_bytes + x11_number(received, 1, 1) > length) return Answer::foreign;
    if (status == 1) {
        if (length < accepted_fixed_bytes) return Answer::foreign;
        if (received.size() < accepted_fixed_bytes) return Answer::partial;
        const std::size_t vendor_bytes = (x11_number(received, 24, 2) + 3) / 4 * 4;
        const std::size_t screens = x11_number(received, 28, 1);
        const std::size_t formats = x11_number(received, 29, 1);
        if (screens == 0 ||
            accepted_fixed_bytes + vendor_bytes + 8 * formats + screen_bytes * screens > length)
            return Answer::foreign;
    }
    return received.size() == length ? Answer::whole : Answer::partial;
}

// Where Xlib would connect for DISPLAY: "[protocol/][host]:number[.screen]". Local displays
// are tried on the abstract socket and on the file in /tmp/.X11-unix, as Xlib does.
Reply ask_x11(std::string name, std::int64_t deadline_ns) {
    static constexpr auto set_up = x11_set_up();
    const Hello hello{std::string_view(set_up.data(), set_up.size()), x11_set_up_answer};
    std::string protocol;
    if (const std::size_t slash = name.find('/');
        slash != std::string::npos && name.front() != '/' && slash < name.rfind(':')) {
        protocol = name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos) return Reply::unreachable;
    const std::string host = name.substr(0, colon);
    const std::string display = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (display.empty() || display.find_first_not_of("0123456789") != std::string::npos ||
        display.size() > 5)
        return Reply::unreachable;
    if (!host.empty() && host.front() == '/')
        return ask_unix(name.substr(0, colon), false, hello, deadline_ns);
    const bool local = (host.empty() || host == "unix") && protocol != "tcp";
    if (local) {
        const std::string path = "/tmp/.X11-unix/X" + display;
        const Reply abstract = ask_unix(path, true, hello, deadline_ns);
        if (abstract != Reply::unreachable || host == "unix") return abstract;
        const Reply file = ask_unix(path, false, hello, deadline_ns);
        if (file != Reply::unreachable) return file;
    }
    const int port = 6000 + std::stoi(display);
    if (port > 65535) return Reply::unreachable;
    return ask_tcp(host.empty() || host == "unix" ? "localhost" : host, port, hello, deadline_ns);
}

// wl_display.get_registry(new id 2) and wl_display.sync(new id 3): the sync's callback comes
// back in any case.
constexpr std::array<std::uint32_t, 6> wayland_hello = {1, 12u << 16 | 1, 2, 1, 12u << 16 | 0, 3};

Answer any_byte(std::string_view) {
    return Answer::whole;
}

Reply ask_wayland(const DisplayNames& names, std::int64_t deadline_ns) {
    const std::string path = names.wayland[0] == '/'
                                 ? std::string(names.wayland)
                                 : std::string(names.runtime_dir) + "/" + names.wayland;
    return ask_unix(path, false,
                    {std::string_view(reinterpret_cast<const char*>(wayland_hello.data()),
                                      sizeof wayland_hello),
                     any_byte},
                    deadline_ns);
}

}  // namespace

std::string video_drivers(const DisplayNames& names) {
    std::string drivers;
    if (named(names.x11)) drivers = "x11";
    const bool wayland_found =
        named(names.wayland) &&
        (names.wayland[0] == '/' || (names.runtime_dir != nullptr && names.runtime_dir[0] == '/'));
    if (wayland_found) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

AnsweringDisplays answering_displays(const DisplayNames& names, std::int64_t answer_limit_ns) {
    AnsweringDisplays found;
    const std::string named_drivers = video_drivers(names);
    const auto note = [&](const char* driver, Reply reply, std::string silent_name) {
        if (reply == Reply::answered) {
            found.video_drivers += found.video_drivers.empty() ? driver : std::string(",") + driver;
        } else if (reply == Reply::silent && found.silent.empty()) {
            found.silent = std::move(silent_name);
        }
    };
    if (named_drivers.starts_with("x11")) {
        note("x11", ask_x11(names.x11, monotonic_ns() + answer_limit_ns),
             std::string("DISPLAY=") + names.x11);
    }
    if (named_drivers.ends_with("wayland")) {
        note("wayland", ask_wayland(names, monotonic_ns() + answer_limit_ns),
             std::string("WAYLAND_DISPLAY=") + names.wayland);
    }
    if (!found.video_drivers.empty()) found.silent.clear();
    return found;
}

}  // namespace stundenring::linux_system
