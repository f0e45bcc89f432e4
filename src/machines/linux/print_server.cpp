// Where lp sends its jobs, and whether anything answers there.
#include "machines/linux/print_server.h"

#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "machines/linux/descriptor.h"
#include "machines/linux/regular_file.h"
#include "machines/linux/system_clock.h"

namespace stundenring::linux_system {

namespace {

// Finds out which server a print job would go to and tries to connect to it. ask_print_server
// collects the settings from the environment, the client.conf files and the local socket;
// print_server_address turns them into either a socket path or a host and port, without touching
// files or the network itself. The matching probe, socket_answers or host_answers, then only opens
// a connection and sends nothing over it. The settings are read afresh at each call, and the
// caller is blocked until the probe is done.
constexpr std::int64_t connect_limit_ns = 1'000'000'000;
constexpr std::size_t conf_limit_bytes = 65'536;

// The value of the last ServerName line of a client.conf text (the one that counts), or nothing.
std::string server_name_in(std::string_view conf) {
    constexpr std::string_view directive = "ServerName";
    std::istringstream lines{std::string(conf)};
    std::string name;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(" \t");
        // The directive is matched in any case and after leading blanks.
        if (start == std::string::npos ||
            strncasecmp(line.c_str() + start, directive.data(), directive.size()) != 0)
            continue;
        const std::size_t value = line.find_first_not_of(" \t\r", start + directive.size());
        // "ServerNameX" is another word; a bare "ServerName" names nothing.
        if (value == std::string::npos || value == start + directive.size()) continue;
        // Overwrites an earlier value, which makes the last line count. Trailing blanks and a
        // carriage return are cut: in "ServerName  print:631\r" the value starts at 12 and its
        // last character is at 20, so 9 characters are kept.
        name = line.substr(value, line.find_last_not_of(" \t\r") + 1 - value);
    }
    return name;
}

// A client.conf is a few lines; a FIFO or a device in its place is skipped, not waited on.
std::string conf_text(const std::string& path) {
    const auto start = read_regular_file(path, conf_limit_bytes);
    // A file that could not be read counts as an empty one: it names no server and the next
    // setting decides.
    return start ? std::string(start->bytes.begin(), start->bytes.end()) : std::string();
}

std::string environment(const char* name) {
    // A variable set to nothing is treated like one that is unset.
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

Descriptor stream_socket(int family, int flags) {
    // Close-on-exec keeps a program started meanwhile from inheriting the probe's socket.
    return Descriptor(socket(family, SOCK_STREAM | SOCK_CLOEXEC | flags, 0));
}

bool socket_answers(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit together with its terminating null, which the copy below includes; a
    // longer one counts as no answer.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const Descriptor client = stream_socket(AF_UNIX, 0);
    return client &&
           connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool host_answers(const std::string& host, const std::string& port) {
    // The address family stays open, so a host can yield both IPv4 and IPv6 addresses, tried in
    // turn until one takes the connection.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    // One deadline for all the addresses together, not one for each.
    const std::int64_t deadline_ns = monotonic_ns() + connect_limit_ns;
    bool answers = false;
    for (const addrinfo* entry = found; entry != nullptr && !answers; entry = entry->ai_next) {
        const Descriptor client = stream_socket(entry->ai_family, SOCK_NONBLOCK);
        if (!client) continue;
        if (connect(client.get(), entry->ai_addr, entry->ai_addrlen) == 0) {
            answers = true;
        } else if (errno == EINPROGRESS) {
            // The connection is still being made; the socket turns writable when it is settled,
            // whether it succeeded or failed.
            pollfd wait{client.get(), POLLOUT, 0};
            const std::int64_t left_ns = deadline_ns - monotonic_ns();
            // Leaves the loop rather than returning, because the address list still has to be
            // freed.
            if (left_ns <= 0) break;
            int error = 0;
            socklen_t size = sizeof error;
            // Whole milliseconds are rounded down and one is added, so a rest below a millisecond
            // still waits 1 ms instead of 0. A refused connection also wakes poll, so SO_ERROR has
            // to be 0 before it counts as an answer.
            answers = poll(&wait, 1, static_cast<int>(left_ns / 1'000'000) + 1) == 1 &&
                      getsockopt(client.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    freeaddrinfo(found);
    return answers;
}

}  // namespace

PrintServerAddress print_server_address(const PrintServerSettings& settings) {
    std::string name = settings.cups_server_variable;
    for (const std::string& conf : settings.client_confs) {
        // The first text that names a server wins, so the order of `client_confs` is the order of
        // precedence.
        if (name.empty()) name = server_name_in(conf);
    }
    if (name.empty()) name = settings.local_socket_exists ? local_print_socket : "localhost";
    // `name` cannot be empty here, as the line above fills it. A leading slash marks a socket
    // path, which must be returned before the cut at '/' below.
    if (name.front() == '/') return PrintServerAddress{name, "", ""};

    name = name.substr(0, name.find('/'));  // "host:port/version=1.1"
    // Starts with the whole name as host and the fallback port; the cases below replace only what
    // the name spells out.
    PrintServerAddress address{
        "", name, settings.ipp_port_variable.empty() ? "631" : settings.ipp_port_variable};
    std::size_t host_end = name.size();
    // In "[::1]:631" the bracket closes at 4, the host is "::1", and `host_end` moves on to the
    // colon at 5. Without a closing bracket the whole name stays the host.
    if (name.front() == '[') {  // "[::1]:631"
        host_end = name.find(']');
        if (host_end == std::string::npos) return address;
        address.host = name.substr(1, host_end - 1);
        ++host_end;
    } else if (name.find(':') != std::string::npos && name.find(':') == name.rfind(':')) {
        // one colon: "host:port"
        host_end = name.find(':');
        address.host = name.substr(0, host_end);
    }
    // A name with several colons and no brackets is a bare IPv6 address: `host_end` is still its
    // full length, so no port is taken from it. "host:" with nothing after the colon keeps the
    // fallback port too.
    if (host_end + 1 < name.size() && name[host_end] == ':')
        address.port = name.substr(host_end + 1);
    return address;
}

PrintServer ask_print_server() {
    PrintServerSettings settings;
    settings.cups_server_variable = environment("CUPS_SERVER");
    const std::string home = environment("HOME");
    // The user's file goes in before the system's so that it takes precedence; without HOME there
    // is no user's file to look for.
    if (!home.empty()) settings.client_confs.push_back(conf_text(home + "/.cups/client.conf"));
    const std::string server_root = environment("CUPS_SERVERROOT");
    settings.client_confs.push_back(
        conf_text((server_root.empty() ? "/etc/cups" : server_root) + "/client.conf"));
    settings.local_socket_exists = access(std::string(local_print_socket).c_str(), R_OK) == 0;
    settings.ipp_port_variable = environment("IPP_PORT");

    const PrintServerAddress address = print_server_address(settings);
    // An address has either a socket path or a host and port, and the empty path tells which.
    const bool answers = address.socket_path.empty() ? host_answers(address.host, address.port)
                                                     : socket_answers(address.socket_path);
    return PrintServer{address.text(), answers};
}

}  // namespace stundenring::linux_system
