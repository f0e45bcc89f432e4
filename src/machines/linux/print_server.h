// Where lp sends its jobs, and whether anything answers there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stundenring::linux_system {

// What decides the print server, as the CUPS library reads it.
struct PrintServerSettings {
    std::string cups_server_variable;       // CUPS_SERVER, empty when unset
    std::vector<std::string> client_confs;  // ~/.cups/client.conf, then /etc/cups/client.conf
    bool local_socket_exists = false;       // the local server's socket is there
    std::string ipp_port_variable;          // IPP_PORT, empty when unset
};

// A server is a socket path or a host and a port.
struct PrintServerAddress {
    std::string socket_path;
    std::string host;
    std::string port;

    // As a user writes it in CUPS_SERVER.
    std::string text() const {
        if (!socket_path.empty()) return socket_path;
        return (host.find(':') == std::string::npos ? host : "[" + host + "]") + ":" + port;
    }
};

// The local server's socket on Debian.
inline constexpr std::string_view local_print_socket = "/run/cups/cups.sock";

// The first of: CUPS_SERVER, ServerName in the client.conf texts, the local socket when it
// exists, localhost. A name's own ":port" comes before IPP_PORT, and that before 631.
PrintServerAddress print_server_address(const PrintServerSettings& settings);

struct PrintServer {
    std::string address;  // as text()
    bool answers = false;
};

// The server lp uses, from this process's environment and files, and whether it takes a
// connection within a second.
PrintServer ask_print_server();

}  // namespace stundenring::linux_system
