// Which SDL video drivers the environment's display names call for, and which of those
// displays answer: against sockets of the test's own that answer, stay silent or are not there.
#include "machines/linux/display_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace stundenring::linux_system {
namespace {

TEST(VideoDriversTest, OffersWaylandOnlyWhenItsSocketCanBeFound) {
    struct Case {
        DisplayNames names;
        const char* drivers;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr}, ""},
        {{"", "", "/run/user/1000"}, ""},
        {{":0", nullptr, nullptr}, "x11"},
        {{":0", "wayland-0", "/run/user/1000"}, "x11,wayland"},
        {{nullptr, "wayland-0", "/run/user/1000"}, "wayland"},
        {{nullptr, "wayland-0", "/nonexistent"}, "wayland"},  // fails quietly when asked
        {{nullptr, "wayland-0", nullptr}, ""},
        {{nullptr, "wayland-0", ""}, ""},
        {{nullptr, "wayland-0", "run/user/1000"}, ""},
        {{":0", "wayland-0", nullptr}, "x11"},
        {{nullptr, "/run/user/1000/wayland-0", nullptr}, "wayland"},
    };
    for (const Case& c : cases) {
        const auto shown = [](const char* value) { return value ? value : "(unset)"; };
        SCOPED_TRACE(testing::Message() << "DISPLAY " << shown(c.names.x11) << ", WAYLAND_DISPLAY "
                                        << shown(c.names.wayland) << ", XDG_RUNTIME_DIR "
                                        << shown(c.names.runtime_dir));
        EXPECT_EQ(video_drivers(c.names), c.drivers);
    }
}

// A listening socket of the test's own: a display that takes the connection.
class Listener {
public:
    // On the loopback interface, at a free port of the X11 range 6000 + display number.
    Listener() {
        for (int number = 0; number < 100 && fd_ < 0; ++number) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                listen(fd_, 4) == 0) {
                name_ = "127.0.0.1:" + std::to_string(number);
            } else {
                close(fd_);
                fd_ = -1;
            }
        }
    }
    // At a path, as a Wayland compositor listens.
    explicit Listener(const std::filesystem::path& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 4) != 0) {
            close(fd_);
            fd_ = -1;
        }
        name_ = path.string();
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const { return fd_ >= 0; }
    const std::string& name() const { return name_; }
    // Takes the next connection, reads its first message and sends the answer back a piece at
    // a time, a pause between pieces; then stays, saying nothing more, until the client closes
    // the connection, or closes it at once when `then_close`.
    void answer_once(const std::vector<std::string>& pieces, bool then_close = false) const {
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        char message[64];
        if (read(client, message, sizeof message) > 0) {
            for (const std::string& piece : pieces) {
                if (&piece != &pieces.front())
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (send(client, piece.data(), piece.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(piece.size()))
                    break;
            }
            while (!then_close && read(client, message, sizeof message) > 0) {
            }
        }
        close(client);
    }

    // As an SSH forwarding does: takes the next connection and reads its whole set-up; answers
    // with `answer` when it carries this MIT-MAGIC-COOKIE-1, else closes the connection.
    void forward_once(const std::string& cookie, const std::string& answer) const {
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        std::string set_up;
        const auto read_to = [&](std::size_t size) {
            char buffer[256];
            while (set_up.size() < size) {
                const ssize_t n =
                    read(client, buffer, std::min(sizeof buffer, size - set_up.size()));
                if (n <= 0) return false;
                set_up.append(buffer, static_cast<std::size_t>(n));
            }
            return true;
        };
        const auto padded = [](std::size_t size) { return (size + 3) / 4 * 4; };
        std::uint16_t name_size = 0, data_size = 0;
        if (read_to(12)) {
            std::memcpy(&name_size, set_up.data() + 6, 2);
            std::memcpy(&data_size, set_up.data() + 8, 2);
        }
        const bool whole =
            set_up.size() == 12 && read_to(12 + padded(name_size) + padded(data_size));
        const bool right = whole && set_up.substr(12, name_size) == "MIT-MAGIC-COOKIE-1" &&
                           set_up.substr(12 + padded(name_size), data_size) == cookie;
        if (right && send(client, answer.data(), answer.size(), MSG_NOSIGNAL) > 0) {
            char rest[64];
            while (read(client, rest, sizeof rest) > 0) {
            }
        }
        close(client);
    }

private:
    int fd_ = -1;
    std::string name_;
};

constexpr std::int64_t short_limit_ns = 300'000'000;
// For a display that answers: the probe returns as soon as the answer is whole.
constexpr std::int64_t long_limit_ns = 20 * short_limit_ns;

// Numbers of an X11 set-up reply, in the machine's byte order as the probe asks for it.
class Reply {
public:
    Reply& byte(unsigned value) {
        bytes_.push_back(static_cast<char>(value));
        return *this;
    }
    Reply& card16(unsigned value) { return number(value, 2); }
    Reply& card32(std::uint32_t value) { return number(value, 4); }
    Reply& text(std::string_view value) {
        bytes_ += value;
        bytes_.resize((bytes_.size() + 3) / 4 * 4, '\0');
        return *this;
    }
    // As written, the length field included.
    const std::string& bytes() const { return bytes_; }
    // With the length field set to what follows the first 8 bytes, in 4-byte units.
    std::string done() {
        const auto units = static_cast<std::uint16_t>((bytes_.size() - 8) / 4);
        std::memcpy(bytes_.data() + 6, &units, sizeof units);
        return bytes_;
    }

private:
    Reply& number(std::uint32_t value, std::size_t size) {
        char raw[4];
        if (size == 2) {
            const auto value16 = static_cast<std::uint16_t>(value);
            std::memcpy(raw, &value16, 2);
        } else {
            std::memcpy(raw, &value, 4);
        }
        bytes_.append(raw, size);
        return *this;
    }
    std::string bytes_;
};

// An accepted set-up as an X server sends it: one pixmap format, one screen of one depth with
// one TrueColor visual.
std::string x11_accepted() {
    const std::string_view vendor = "The X.Org Foundation";
    Reply reply;
    reply.byte(1).byte(0).card16(11).card16(0).card16(0);  // success, 11.0, length
    reply.card32(12101006).card32(0x00200000).card32(0x001fffff).card32(256);
    reply.card16(static_cast<unsigned>(vendor.size())).card16(65535);
    reply.byte(1).byte(1).byte(0).byte(0).byte(32).byte(32).byte(8).byte(255).card32(0);
    reply.text(vendor);
    reply.byte(24).byte(32).byte(32).text("");  // depth, bits a pixel, scanline pad
    reply.card32(0x6b9).card32(0x20).card32(0xffffff).card32(0).card32(0);  // the screen
    reply.card16(1280).card16(1024).card16(339).card16(270).card16(1).card16(1);
    reply.card32(0x21).byte(0).byte(0).byte(24).byte(1);
    reply.byte(24).byte(0).card16(1).card32(0);  // its depth, with one visual
    reply.card32(0x21).byte(4).byte(8).card16(256).card32(0xff0000).card32(0xff00);
    reply.card32(0xff).card32(0);
    return reply.done();
}

// A refusal, as a server that wants a cookie sends it.
std::string x11_refused() {
    const std::string_view reason =
        "Authorization required, but no authorization protocol "
        "specified\n";
    Reply reply;
    reply.byte(0).byte(static_cast<unsigned>(reason.size())).card16(11).card16(0).card16(0);
    return reply.text(reason).done();
}

std::string x11_authenticate() {
    Reply reply;
    reply.byte(2).byte(0).card16(0).card16(0).card16(0);
    return reply.text("XDM-AUTHORIZATION-1 wanted").done();
}

// The first 8 bytes of an accepted set-up that promises 1020 bytes more.
std::string x11_accepted_header_only() {
    Reply reply;
    return reply.byte(1).byte(0).card16(11).card16(0).card16(255).bytes();
}

TEST(AnsweringDisplaysTest, OnlyADisplayThatAnswersCounts) {
    const Listener silent_x11;
    ASSERT_TRUE(silent_x11.listening());
    const auto begun = std::chrono::steady_clock::now();
    const AnsweringDisplays silent =
        answering_displays({silent_x11.name().c_str()}, short_limit_ns);
    EXPECT_EQ(silent.video_drivers, "");
    EXPECT_EQ(silent.silent, "DISPLAY=" + silent_x11.name());
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::nanoseconds(short_limit_ns));

    const Listener answering_x11;
    ASSERT_TRUE(answering_x11.listening());
    std::thread server([&] { answering_x11.answer_once({x11_accepted()}); });
    const AnsweringDisplays answered =
        answering_displays({answering_x11.name().c_str()}, long_limit_ns);
    server.join();
    EXPECT_EQ(answered.video_drivers, "x11");
    EXPECT_EQ(answered.silent, "");
}

// A folder of the test's own for sockets, removed with it.
class SocketFolder {
public:
    SocketFolder()
        : path_(std::filesystem::temp_directory_path() /
                ("stundenring-probe-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~SocketFolder() { std::filesystem::remove_all(path_); }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string random_bytes(std::size_t size) {
    std::mt19937 generator(34);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

// Only the whole set-up reply of an X server counts as an answer: the beginning of one, or
// bytes of another protocol, would keep Xlib waiting for the rest for ever.
TEST(AnsweringDisplaysTest, AnX11DisplayAnswersWithItsWholeSetUpReply) {
    enum Outcome { answers, silent, unreachable };
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        Outcome outcome;
        std::int64_t limit_ns;
        bool then_close = false;
    };
    const std::string accepted = x11_accepted();
    std::string refusal_too_long = x11_refused();
    refusal_too_long[1] = static_cast<char>(refusal_too_long.size());
    const Case cases[] = {
        {"an accepted set-up", {accepted}, answers, long_limit_ns},
        {"an accepted set-up in pieces",
         {accepted.substr(0, 5), accepted.substr(5, 40), accepted.substr(45)},
         answers,
         long_limit_ns},
        {"a refusal", {x11_refused()}, answers, long_limit_ns},
        {"a request to authenticate", {x11_authenticate()}, answers, long_limit_ns},
        {"an SSH server", {"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"}, silent, long_limit_ns},
        {"32 KB of random bytes", {random_bytes(32768)}, silent, long_limit_ns},
        {"an accepted set-up's first 8 bytes, promising 1020 more",
         {x11_accepted_header_only()},
         silent,
         short_limit_ns},
        {"an accepted set-up with more after it", {accepted + "\1\2\3\4"}, silent, long_limit_ns},
        {"a refusal whose reason is longer than the reply",
         {refusal_too_long},
         silent,
         long_limit_ns},
        {"an accepted set-up cut short by the end of the connection",
         {accepted.substr(0, 20)},
         unreachable,
         long_limit_ns,
         true},
    };
    const SocketFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Listener display(folder.path() / "X");
        ASSERT_TRUE(display.listening());
        const std::string name = display.name() + ":0";
        std::thread server([&] { display.answer_once(c.pieces, c.then_close); });
        const auto begun = std::chrono::steady_clock::now();
        const AnsweringDisplays found = answering_displays({name.c_str()}, c.limit_ns);
        const auto took = std::chrono::steady_clock::now() - begun;
        server.join();
        EXPECT_EQ(found.video_drivers, c.outcome == answers ? "x11" : "");
        EXPECT_EQ(found.silent, c.outcome == silent ? "DISPLAY=" + name : "");
        // Decided when the answer came, or when the limit was over for an answer begun.
        if (c.limit_ns == long_limit_ns) {
            EXPECT_LT(took, std::chrono::nanoseconds(long_limit_ns));
        } else {
            EXPECT_GE(took, std::chrono::nanoseconds(short_limit_ns));
        }
        std::filesystem::remove(folder.path() / "X");
    }
}

// An authority file's entry: family, address, display number, protocol name, data.
std::string authority_entry(std::uint16_t family, std::string_view address, std::string_view number,
                            std::string_view name, std::string_view data) {
    std::string entry{static_cast<char>(family >> 8), static_cast<char>(family & 0xff)};
    for (const std::string_view part : {address, number, name, data}) {
        entry += static_cast<char>(part.size() >> 8);
        entry += static_cast<char>(part.size() & 0xff);
        entry += part;
    }
    return entry;
}

// A forwarding that checks cookies answers only a set-up with the right one, which the probe
// takes from the authority file as Xlib would: this machine's entry for the display number.
TEST(AnsweringDisplaysTest, AnX11DisplayIsAskedWithTheUsersCookie) {
    constexpr std::uint16_t local = 256, wild = 65535, internet = 0;
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string cookie = "0123456789abcdef", other = "fedcba9876543210";
    const std::string mit = "MIT-MAGIC-COOKIE-1";
    struct Case {
        const char* what;
        std::string file;
        bool in_home;  // as HOME's .Xauthority, else as XAUTHORITY
        bool answers;
    };
    const Case cases[] = {
        {"this machine's entry", authority_entry(local, host, "0", mit, cookie), false, true},
        {"in the home folder", authority_entry(local, host, "0", mit, cookie), true, true},
        {"an entry for any address", authority_entry(wild, "", "0", mit, cookie), false, true},
        {"after those of other displays, hosts and protocols",
         authority_entry(local, host, "1", mit, other) +
             authority_entry(local, "elsewhere", "0", mit, other) +
             authority_entry(internet, "\x7f\0\0\x01", "0", mit, other) +
             authority_entry(local, host, "0", "XDM-AUTHORIZATION-1", other) +
             authority_entry(local, host, "0", mit, cookie),
         false, true},
        {"only another display's", authority_entry(local, host, "1", mit, cookie), false, false},
        {"a file cut short", authority_entry(local, host, "0", mit, cookie).substr(0, 30), false,
         false},
        {"no file", "", false, false},
    };
    const SocketFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path file = folder.path() / ".Xauthority";
        if (!c.file.empty()) {
            std::ofstream out(file, std::ios::binary);
            out << c.file;
        }
        const Listener display(folder.path() / "X");
        ASSERT_TRUE(display.listening());
        const std::string name = display.name() + ":0";
        std::thread server([&] { display.forward_once(cookie, x11_accepted()); });
        DisplayNames names{name.c_str()};
        const std::string home = folder.path().string(), authority = file.string();
        if (c.in_home) {
            names.home = home.c_str();
        } else {
            names.x11_authority = authority.c_str();
        }
        const AnsweringDisplays found = answering_displays(names, long_limit_ns);
        server.join();
        EXPECT_EQ(found.video_drivers, c.answers ? "x11" : "");
        EXPECT_EQ(found.silent, "");
        std::filesystem::remove(folder.path() / "X");
        std::filesystem::remove(file);
    }
}

// Over TCP to the loopback address the cookie is the machine's own too, as for ssh -X's
// DISPLAY=localhost:10.
TEST(AnsweringDisplaysTest, AnX11DisplayOnTheLoopbackIsAskedWithTheMachinesCookie) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string cookie = "0123456789abcdef";
    const Listener display;
    ASSERT_TRUE(display.listening());
    const std::string number = display.name().substr(display.name().rfind(':') + 1);
    const SocketFolder folder;
    const std::string file = (folder.path() / "authority").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << authority_entry(256, host, number, "MIT-MAGIC-COOKIE-1", cookie);
    }
    std::thread server([&] { display.forward_once(cookie, x11_accepted()); });
    DisplayNames names{display.name().c_str()};
    names.x11_authority = file.c_str();
    const AnsweringDisplays found = answering_displays(names, long_limit_ns);
    server.join();
    EXPECT_EQ(found.video_drivers, "x11");
}

TEST(AnsweringDisplaysTest, ASilentWaylandSocketAndAMissingDisplay) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("stundenring-probe-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    {
        const Listener wayland(folder / "wayland-silent");
        ASSERT_TRUE(wayland.listening());
        const AnsweringDisplays silent =
            answering_displays({nullptr, "wayland-silent", folder.c_str()}, short_limit_ns);
        EXPECT_EQ(silent.video_drivers, "");
        EXPECT_EQ(silent.silent, "WAYLAND_DISPLAY=wayland-silent");
    }
    // Nothing listens there: unreachable, neither answering nor silent.
    const AnsweringDisplays missing =
        answering_displays({":65000", "wayland-silent", folder.c_str()}, short_limit_ns);
    EXPECT_EQ(missing.video_drivers, "");
    EXPECT_EQ(missing.silent, "");
    std::filesystem::remove_all(folder);
}

// Wayland messages as a compositor sends them, in this machine's byte order.
std::string words(std::initializer_list<std::uint32_t> values) {
    std::string bytes;
    for (const std::uint32_t value : values)
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    return bytes;
}

std::string wayland_message(std::uint32_t object, std::uint32_t opcode,
                            const std::string& arguments) {
    return words({object, static_cast<std::uint32_t>(8 + arguments.size()) << 16 | opcode}) +
           arguments;
}

// wl_registry.global on the registry the probe asks for (object 2).
std::string global(std::uint32_t name, const std::string& interface) {
    std::string text = interface + '\0';
    text.resize((text.size() + 3) / 4 * 4, '\0');
    return wayland_message(
        2, 0, words({name, static_cast<std::uint32_t>(interface.size() + 1)}) + text + words({1}));
}

std::string globals(std::initializer_list<const char*> interfaces) {
    std::string bytes;
    std::uint32_t name = 0;
    for (const char* interface : interfaces)
        bytes += global(++name, interface);
    return bytes;
}

// The sync's callback (object 3) done, and wl_display.delete_id for it.
const std::string sync_done = wayland_message(3, 0, words({7})) + wayland_message(1, 1, words({3}));

TEST(AnsweringDisplaysTest, AWaylandCompositorAnswersWithWhatSdlNeeds) {
    // weston's headless backend: no seat, so no keyboard nor pointer.
    const std::string headless =
        globals({"wl_compositor", "wl_subcompositor", "wp_viewporter", "wl_shm", "wl_output",
                 "xdg_wm_base", "weston_desktop_shell"});
    const std::string everything = headless + global(20, "wl_seat");
    struct Case {
        const char* what;
        std::string reply;
        bool hold;  // the connection stays open after the reply
        const char* drivers;
        const char* lacking;
        bool silent;
    };
    const Case cases[] = {
        {"all it needs", everything + sync_done, false, "wayland", "", false},
        {"no seat", headless + sync_done, false, "", "wl_seat", false},
        {"no xdg_wm_base", globals({"wl_compositor", "wl_shm", "wl_seat"}) + sync_done, false, "",
         "xdg_wm_base", false},
        {"a version-1 shell only",
         globals({"wl_compositor", "wl_shm", "wl_seat", "wl_shell"}) + sync_done, false, "",
         "xdg_wm_base", false},
        {"the globals, never the sync's answer", everything, true, "", "", true},
        {"half a message, then nothing", everything.substr(0, 10), true, "", "", true},
        {"the globals, then a close", everything, false, "", "wl_compositor", false},
        {"wl_display.error", everything + wayland_message(1, 0, words({2, 1, 0})) + sync_done,
         false, "", "wl_compositor", false},
        {"no Wayland compositor", "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", true, "", "wl_compositor",
         false},
        {"an interface name without its NUL",
         wayland_message(2, 0, words({1, 8}) + "wl_seat!" + words({1})) + everything + sync_done,
         false, "wayland", "", false},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("stundenring-probe-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const Listener compositor(folder / "wayland-test");
    ASSERT_TRUE(compositor.listening());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread server([&] { compositor.answer_once({c.reply}, !c.hold); });
        const AnsweringDisplays found =
            answering_displays({nullptr, "wayland-test", folder.c_str()},
                               c.silent ? short_limit_ns : 20 * short_limit_ns);
        server.join();
        EXPECT_EQ(found.video_drivers, c.drivers);
        EXPECT_EQ(found.lacking, c.lacking);
        EXPECT_EQ(found.wanting, *c.lacking ? "WAYLAND_DISPLAY=wayland-test" : "");
        EXPECT_EQ(found.silent, c.silent ? "WAYLAND_DISPLAY=wayland-test" : "");
    }
    // An X display that answers is taken, and the Wayland compositor's lack goes unsaid.
    const Listener x11;
    ASSERT_TRUE(x11.listening());
    std::thread x11_server([&] { x11.answer_once({x11_accepted()}); });
    std::thread wayland_server([&] { compositor.answer_once({headless + sync_done}, true); });
    const AnsweringDisplays both = answering_displays(
        {x11.name().c_str(), "wayland-test", folder.c_str()}, 20 * short_limit_ns);
    x11_server.join();
    wayland_server.join();
    EXPECT_EQ(both.video_drivers, "x11");
    EXPECT_EQ(both.wanting, "");
    EXPECT_EQ(both.lacking, "");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace stundenring::linux_system
