// The first handshake with an X11 or Wayland display, on a socket of its own that is closed
// again before the display library opens its connection.
#include "machines/linux/display_probe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "machines/linux/descriptor.h"
#include "machines/linux/regular_file.h"
#include "machines/linux/system_clock.h"

namespace stundenring::linux_system {

namespace {

// A variable set to an empty string counts as unset, so whoever passes this test may read
// value[0].
bool named(const char* value) {
    return value != nullptr && *value != '\0';
}

// answered: at least one byte came back. silent: the connection stood and the message went out,
// but the time ran out. unreachable: the rest, including a connection not made in time and a
// server that hung up without a byte.
enum class Reply { answered, silent, unreachable };

// How far what a display sent back has come: its protocol's whole first answer, the beginning
// of one, or something no display of the protocol would send.
enum class Answer { whole, partial, foreign };

// The first message of a protocol for a connection to this peer, and how to tell its answer.
struct Hello {
    std::function<std::string(const sockaddr& peer)> message;
    std::function<Answer(std::string_view received)> check;
};

// Rounded up: a poll that ended a little early would leave the rest of the limit unused.
int milliseconds_until(std::int64_t deadline_ns) {
    // Never below 0, because poll takes a negative timeout as no limit at all.
    const std::int64_t left_ns = std::max<std::int64_t>(deadline_ns - monotonic_ns(), 0);
    // One nanosecond left gives 1 ms; 2'000'000'000 give 2000 ms.
    return static_cast<int>((left_ns + 999'999) / 1'000'000);
}

// Connects without blocking past the deadline; true once connected.
bool connect_by(int fd, const sockaddr* address, socklen_t size, std::int64_t deadline_ns) {
    if (connect(fd, address, size) == 0) return true;
    if (errno != EINPROGRESS && errno != EAGAIN) return false;
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t error_size = sizeof error;
    // Writable means only that the attempt is over. SO_ERROR tells how it ended: 0 when connected,
    // an error number such as ECONNREFUSED otherwise.
    return poll(&wait, 1, milliseconds_until(deadline_ns)) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0;
}

// Sends the first message and reads the reply until its check finds it whole. A reply that
// stays short until the deadline is silence, as is one of another protocol: the display
// library would wait for ever for the rest, or choke on it. A connection closed before the
// whole reply came is unreachable: the library fails at once there too.
Reply ask(int fd, const sockaddr& peer, const Hello& hello, std::int64_t deadline_ns) {
    const std::string message = hello.message(peer);
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(message.size()))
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
    const Descriptor client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!client ||
        !connect_by(client.get(), reinterpret_cast<const sockaddr*>(&address), size, deadline_ns))
        return Reply::unreachable;
    return ask(client.get(), reinterpret_cast<const sockaddr&>(address), hello, deadline_ns);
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
        const Descriptor client(
            socket(entry->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (client && connect_by(client.get(), entry->ai_addr, entry->ai_addrlen, deadline_ns))
            reply = ask(client.get(), *entry->ai_addr, hello, deadline_ns);
    }
    freeaddrinfo(found);
    return reply;
}

// The families of addresses in an X authority file.
constexpr std::uint16_t family_internet = 0, family_internet6 = 6, family_local = 256,
                        family_wild = 65535;

// An authorization a display accepts: its protocol's name and its data.
struct X11Cookie {
    std::string name;
    std::string data;
};

// The family and address an authority file names a display by, as Xlib's connection library
// works them out for a connection to this peer: this machine's name for a local socket and for
// IPv4's loopback address, else the peer's address.
std::pair<std::uint16_t, std::string> authority_address(const sockaddr& peer) {
    const void* bytes = nullptr;
    std::size_t size = 0;
    std::uint16_t family = family_internet;
    if (peer.sa_family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&address)) {
            bytes = address.s6_addr + 12;
            size = 4;
        } else {
            bytes = address.s6_addr;
            size = 16;
            family = family_internet6;
        }
    } else if (peer.sa_family == AF_INET) {
        bytes = &reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr;
        size = 4;
    }
    if (bytes != nullptr) {
        const std::string address(static_cast<const char*>(bytes), size);
        const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
        if (size != 4 || std::memcmp(bytes, &loopback, 4) != 0) return {family, address};
    }
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) != 0) return {family_local, {}};
    return {family_local, host.data()};
}

// The first MIT-MAGIC-COOKIE-1 of the authority file for this address and display number, as
// Xlib would send it; nothing when the file has none. Each entry is a big-endian family and
// four counted strings: address, display number, protocol name, data.
std::optional<X11Cookie> find_cookie(const std::vector<std::uint8_t>& file,
                                     const std::pair<std::uint16_t, std::string>& address,
                                     const std::string& number) {
    std::size_t at = 0;
    const auto card16 = [&](std::uint16_t& value) {
        if (at + 2 > file.size()) return false;
        value = static_cast<std::uint16_t>(file[at] << 8 | file[at + 1]);
        at += 2;
        return true;
    };
    const auto counted = [&](std::string& text) {
        std::uint16_t size = 0;
        if (!card16(size) || at + size > file.size()) return false;
        text.assign(reinterpret_cast<const char*>(file.data()) + at, size);
        at += size;
        return true;
    };
    std::uint16_t family = 0;
    std::string entry_address, entry_number;
    X11Cookie cookie;
    while (card16(family) && counted(entry_address) && counted(entry_number) &&
           counted(cookie.name) && counted(cookie.data)) {
        const bool address_matches =
            family == family_wild || (family == address.first && entry_address == address.second);
        const bool number_matches = entry_number.empty() || entry_number == number;
        if (address_matches && number_matches && cookie.name == "MIT-MAGIC-COOKIE-1") return cookie;
    }
    return std::nullopt;
}

// An X11 connection set-up in this machine's byte order, protocol 11.0, with the cookie the
// user's authority file holds for the display, or none. The server answers with success, a
// refusal or a request to authenticate; a forwarding that checks cookies (SSH's) closes the
// connection without the right one.
std::string x11_set_up(const std::optional<X11Cookie>& cookie) {
    std::string message(12, '\0');
    message[0] = std::endian::native == std::endian::little ? 'l' : 'B';
    const auto put16 = [&](std::size_t at, std::size_t value) {
        const auto value16 = static_cast<std::uint16_t>(value);
        std::memcpy(message.data() + at, &value16, 2);
    };
    put16(2, 11);
    if (!cookie) return message;
    put16(6, cookie->name.size());
    put16(8, cookie->data.size());
    const auto padded = [](std::string text) {
        text.resize((text.size() + 3) / 4 * 4, '\0');
        return text;
    };
    return message + padded(cookie->name) + padded(cookie->data);
}

// The user's authority file: XAUTHORITY, else .Xauthority in the home folder.
std::vector<std::uint8_t> authority_file(const DisplayNames& names) {
    constexpr std::size_t most_bytes = 1 << 20;
    std::filesystem::path path;
    if (named(names.x11_authority)) {
        path = names.x11_authority;
    } else if (named(names.home)) {
        path = std::filesystem::path(names.home) / ".Xauthority";
    } else {
        return {};
    }
    auto file = read_regular_file(path, most_bytes);
    return file ? std::move(file->bytes) : std::vector<std::uint8_t>{};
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
Reply ask_x11(const DisplayNames& names, std::int64_t deadline_ns) {
    std::string name = names.x11;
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
    const std::vector<std::uint8_t> authority = authority_file(names);
    const Hello hello{
        [&](const sockaddr& peer) {
            return x11_set_up(find_cookie(authority, authority_address(peer), display));
        },
        x11_set_up_answer};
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

// The compositor's messages from the start, noting which of wayland_needs the registry offers:
// whole at the sync's done, foreign at wl_display.error or at bytes that are no Wayland message.
Answer wayland_answer(std::string_view received, Offered& offered) {
    offered = {};
    for (std::size_t read = 0; received.size() - read >= 8;) {
        const std::string_view message = received.substr(read);
        const std::uint32_t object = word_at(message, 0), size = word_at(message, 4) >> 16,
                            opcode = word_at(message, 4) & 0xFFFF;
        if (size < 8 || size > wayland_largest_message || size % 4 != 0 ||
            (object == wayland_display && opcode == 0))
            return Answer::foreign;
        if (message.size() < size) break;
        if (object == wayland_sync && opcode == 0) return Answer::whole;
        if (object == wayland_registry && opcode == 0) {
            const auto need = std::find(wayland_needs.begin(), wayland_needs.end(),
                                        offered_interface(message.substr(8, size - 8)));
            if (need != wayland_needs.end())
                offered[static_cast<std::size_t>(need - wayland_needs.begin())] = true;
        }
        read += size;
    }
    return Answer::partial;
}

// Reads the compositor's messages up to the sync's done. An answer cut short by the deadline
// is silence; one that ends otherwise (a close, an error, bytes that are no Wayland message)
// lacks everything.
WaylandReply ask_wayland(const DisplayNames& names, std::int64_t deadline_ns) {
    const std::string path = names.wayland[0] == '/'
                                 ? std::string(names.wayland)
                                 : std::string(names.runtime_dir) + "/" + names.wayland;
    const std::string hello(reinterpret_cast<const char*>(wayland_hello.data()),
                            sizeof wayland_hello);
    Offered offered{};
    bool any = false, broken = false;
    const Reply reply = ask_unix(path, false,
                                 {[&](const sockaddr&) { return hello; },
                                  [&](std::string_view received) {
                                      any = true;
                                      const Answer answer = wayland_answer(received, offered);
                                      broken = answer == Answer::foreign;
                                      return answer;
                                  }},
                                 deadline_ns);
    if (broken || (reply == Reply::unreachable && any))
        return {Reply::answered, wayland_needs.front()};
    WaylandReply result{reply, {}};
    if (reply == Reply::answered) {
        const auto missing = std::find(offered.begin(), offered.end(), false);
        if (missing != offered.end())
            result.lacking = wayland_needs[static_cast<std::size_t>(missing - offered.begin())];
    }
    return result;
}

}  // namespace

std::string video_drivers(const DisplayNames& names) {
    std::string drivers;
    if (named(names.x11)) drivers = "x11";
    // The result is "", "x11", "wayland" or "x11,wayland"; answering_displays looks at its start
    // and its end and so depends on this order.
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
        note("x11", ask_x11(names, monotonic_ns() + answer_limit_ns),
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
