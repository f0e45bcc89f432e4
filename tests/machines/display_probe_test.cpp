// Which SDL video drivers the environment's display names call for, and which of those
// displays answer: against sockets of the test's own that answer, stay silent or are not there.
#include "machines/linux/display_probe.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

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
    // Takes the next connection, reads its first message and sends one byte back.
    void answer_once() const { reply_once("\1", false); }
    // Takes the next connection, reads its first message and sends `reply`; then closes it, or
    // holds it until the other side closes.
    void reply_once(const std::string& reply, bool hold) const {
        const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        char message[64];
        if (client < 0) return;
        if (read(client, message, sizeof message) > 0 &&
            write(client, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size())) {
            while (hold && read(client, message, sizeof message) > 0) {
            }
        }
        close(client);
    }

private:
    int fd_ = -1;
    std::string name_;
};

constexpr std::int64_t short_limit_ns = 300'000'000;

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
    std::thread server([&] { answering_x11.answer_once(); });
    const AnsweringDisplays answered =
        answering_displays({answering_x11.name().c_str()}, 20 * short_limit_ns);
    server.join();
    EXPECT_EQ(answered.video_drivers, "x11");
    EXPECT_EQ(answered.silent, "");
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
        std::thread server([&] { compositor.reply_once(c.reply, c.hold); });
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
    std::thread x11_server([&] { x11.answer_once(); });
    std::thread wayland_server([&] { compositor.reply_once(headless + sync_done, false); });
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
