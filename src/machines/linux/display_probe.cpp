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
#include <utility>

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
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

enum class Reply { answered, silent, unreachable };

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

// Sends the first message and waits for the first byte of the reply.
Reply ask(int fd, std::string_view message, std::int64_t deadline_ns) {
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size()))
        return Reply::unreachable;
    pollfd wait{fd, POLLIN, 0};
    while (true) {
        const int ready = poll(&wait, 1, milliseconds_until(deadline_ns));
        if (ready == 0) return Reply::silent;
        if (ready < 0 && errno != EINTR) return Reply::unreachable;
        if (ready < 0) continue;
        char byte = 0;
        return recv(fd, &byte, 1, MSG_DONTWAIT) == 1 ? Reply::answered : Reply::unreachable;
    }
}

// A connected socket, or one of -1 when the path cannot be reached by the deadline.
Socket connect_unix(const std::string& path, bool abstract, std::int64_t deadline_ns) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return Socket(-1);
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
    Socket client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (client.get() < 0 ||
        !connect_by(client.get(), reinterpret_cast<const sockaddr*>(&address), size, deadline_ns))
        return Socket(-1);
    return client;
}

Reply ask_unix(const std::string& path, bool abstract, std::string_view message,
               std::int64_t deadline_ns) {
    const Socket client = connect_unix(path, abstract, deadline_ns);
    if (client.get() < 0) return Reply::unreachable;
    return ask(client.get(), message, deadline_ns);
}

Reply ask_tcp(const std::string& host, int port, std::string_view message,
              std::int64_t deadline_ns) {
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
            reply = ask(client.get(), message, deadline_ns);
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

// Where Xlib would connect for DISPLAY: "[protocol/][host]:number[.screen]". Local displays
// are tried on the abstract socket and on the file in /tmp/.X11-unix, as Xlib does.
Reply ask_x11(std::string name, std::int64_t deadline_ns) {
    static constexpr auto set_up = x11_set_up();
    const std::string_view message(set_up.data(), set_up.size());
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
        return ask_unix(name.substr(0, colon), false, message, deadline_ns);
    const bool local = (host.empty() || host == "unix") && protocol != "tcp";
    if (local) {
        const std::string path = "/tmp/.X11-unix/X" + display;
        const Reply abstract = ask_unix(path, true, message, deadline_ns);
        if (abstract != Reply::unreachable || host == "unix") return abstract;
        const Reply file = ask_unix(path, false, message, deadline_ns);
        if (file != Reply::unreachable) return file;
    }
    const int port = 6000 + std::stoi(display);
    if (port > 65535) return Reply::unreachable;
    return ask_tcp(host.empty() || host == "unix" ? "localhost" : host, port, message, deadline_ns);
}

// A Wayland message is 32-bit words in this machine's byte order: the object, its size in
// bytes << 16 | the opcode, the arguments; a string is its length with the NUL, then its bytes
// padded to whole words.
constexpr std::uint32_t wayland_display = 1, wayland_registry = 2, wayland_sync = 3;
constexpr std::uint32_t wayland_largest_message = 4096;  // libwayland's limit
// wl_display.get_registry(new id 2) and wl_display.sync(new id 3): the registry names every
// global first, then the sync's callback says done.
constexpr std::array<std::uint32_t, 6> wayland_hello = {
    wayland_display, 12u << 16 | 1, wayland_registry, wayland_display, 12u << 16 | 0, wayland_sync};

struct WaylandReply {
    Reply reply = Reply::unreachable;
    std::string_view lacking;  // when answered: the first of wayland_needs not offered
};

std::uint32_t word_at(std::string_view bytes, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

// The interface a wl_registry.global event offers (name, interface, version); empty when the
// event is malformed.
std::string_view offered_interface(std::string_view arguments) {
    if (arguments.size() < 8) return {};
    const std::uint32_t length = word_at(arguments, 4);
    if (length == 0 || length > arguments.size() - 8 || arguments[8 + length - 1] != '\0')
        return {};
    return arguments.substr(8, length - 1);
}

using Offered = std::array<bool, wayland_needs.size()>;

enum class Answer { partial, complete, broken };

// Takes the whole messages at the front of `received`, noting which of wayland_needs the
// registry offers: complete at the sync's done, broken at wl_display.error or at bytes that are
// no Wayland message.
Answer take_messages(std::string& received, Offered& offered) {
    std::size_t read = 0;
    while (received.size() - read >= 8) {
        const std::string_view message = std::string_view(received).substr(read);
        const std::uint32_t object = word_at(message, 0), size = word_at(message, 4) >> 16,
                            opcode = word_at(message, 4) & 0xFFFF;
        if (size < 8 || size > wayland_largest_message || size % 4 != 0 ||
            (object == wayland_display && opcode == 0))
            return Answer::broken;
        if (message.size() < size) break;
        if (object == wayland_sync && opcode == 0) return Answer::complete;
        if (object == wayland_registry && opcode == 0) {
            const auto need = std::find(wayland_needs.begin(), wayland_needs.end(),
                                        offered_interface(message.substr(8, size - 8)));
            if (need != wayland_needs.end())
                offered[static_cast<std::size_t>(need - wayland_needs.begin())] = true;
        }
        read += size;
    }
    received.erase(0, read);
    return Answer::partial;
}

// Reads the compositor's messages up to the sync's done. An answer cut short by the deadline
// is silence; one that ends otherwise (a close, an error, bytes that are no Wayland message)
// lacks everything.
WaylandReply ask_wayland(const DisplayNames& names, std::int64_t deadline_ns) {
    const std::string path = names.wayland[0] == '/'
                                 ? std::string(names.wayland)
                                 : std::string(names.runtime_dir) + "/" + names.wayland;
    WaylandReply result;
    const Socket client = connect_unix(path, false, deadline_ns);
    if (client.get() < 0 || send(client.get(), wayland_hello.data(), sizeof wayland_hello,
                                 MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof wayland_hello))
        return result;
    Offered offered{};
    std::string received;
    pollfd wait{client.get(), POLLIN, 0};
    while (true) {
        const int ready = poll(&wait, 1, milliseconds_until(deadline_ns));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            result.reply = Reply::silent;
            return result;
        }
        if (ready < 0) break;
        std::array<char, 4096> chunk;
        const ssize_t got = recv(client.get(), chunk.data(), chunk.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        received.append(chunk.data(), static_cast<std::size_t>(got));
        result.reply = Reply::answered;
        const Answer answer = take_messages(received, offered);
        if (answer == Answer::broken) break;
        if (answer == Answer::complete) {
            const auto missing = std::find(offered.begin(), offered.end(), false);
            if (missing != offered.end())
                result.lacking = wayland_needs[static_cast<std::size_t>(missing - offered.begin())];
            return result;
        }
    }
    if (result.reply == Reply::answered) result.lacking = wayland_needs.front();
    return result;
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
        const WaylandReply wayland = ask_wayland(names, monotonic_ns() + answer_limit_ns);
        const std::string name = std::string("WAYLAND_DISPLAY=") + names.wayland;
        if (wayland.lacking.empty()) {
            note("wayland", wayland.reply, name);
        } else if (found.wanting.empty()) {
            found.wanting = name;
            found.lacking = wayland.lacking;
        }
    }
    if (!found.video_drivers.empty()) {
        found.silent.clear();
        found.wanting.clear();
        found.lacking = {};
    }
    return found;
}

}  // namespace stundenring::linux_system
