// Printing the overview through lp, against a private cupsd and against lp programs that fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "machines/linux/printer.h"
#include "support/virtual_program.h"

namespace stundenring {
namespace {

namespace fs = std::filesystem;
using testing::VirtualProgram;

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may not outlast
    // a change to the environment.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            // A variable that was not there is removed again. Setting it to an empty string would
            // leave it present, which programs can tell from absent.
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A file that cannot be opened gives an empty string, so a caller can poll for one that does not
// exist yet. Binary mode keeps each byte as written.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks at each of the 25 rows on its own, so a text broken across two rows is not found.
bool box_shows(const VirtualProgram& program, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
        if (program.machine.row_text(row).find(text) != std::string::npos) return true;
    }
    return false;
}

// Goes the whole way from the key press through the real lp to the file the private cupsd writes.
// The clock is set so that the expected page can be written out in full, and the 200 ms run stays
// within the second 07:05:00.
TEST(PrinterTest, MenuItemFourPrintsTheOverviewOnTheDefaultQueue) {
    const char* print_file = std::getenv("STUNDENRING_PRINT_FILE");
    ASSERT_NE(print_file, nullptr) << "run under tests/printing/with_cupsd";
    VirtualProgram program({CalendarDate{24, 12, 1995}, TimeOfDay{7, 5, 0, 0}});
    program.machine.use_printer(&linux_system::print_page);
    program.machine.type_text(" 4");
    program.run_for_ns(200'000'000);
    EXPECT_FALSE(box_shows(program, "Drucker nicht bereit"));
    EXPECT_EQ(program.machine.text(62, 23, 16), "Bitte ausw\x84hlen!");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The queue works on after lp has returned, so this waits in real time. The form feed is the
    // last byte of the page, and once it is there the page is complete. After 20 seconds the loop
    // gives up and the comparison below shows what did arrive.
    while (read_file(print_file).find('\f') == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string rule(76, '-');
    // Each city's hour is counted from Berlin's 7.05 and wraps at midnight: Tokio is 7 + 8 = 15,
    // San Francisco 7 - 9 + 24 = 22. The minutes are the same in every row.
    const std::string expected =
        " STUNDENRING                                            24.12.1995   07:05:00\n"
        " " +
        rule +
        "\n"
        "\n"
        "New York............  1.05                  Nairobi.............  9.05\n"
        "Bermudas............  2.05                  Teheran............. 10.05\n"
        "Rio de Janairo......  3.05                  Bankog.............. 13.05\n"
        "Azoren..............  5.05                  Peking.............. 14.05\n"
        "London..............  6.05                  Tokio............... 15.05\n"
        "Berlin..............  7.05                  Sydney.............. 17.05\n"
        "Dakar...............  6.05                  Samoa............... 19.05\n"
        "Istanbul............  8.05                  Honolulu............ 20.05\n"
        "Helsinki............  8.05                  San Francisco....... 22.05\n"
        "Moskau..............  9.05                  Anchorage........... 21.05\n"
        "Johannesburg........  8.05                  Denver.............. 23.05\n"
        "\n"
        " " +
        rule +
        "\n"
        "\f";
    EXPECT_EQ(read_file(print_file), expected);
}

TEST(PrinterTest, WithoutAServerTheBoxSaysSoAndTheMenuGoesOn) {
    // The setting must be in place before the keys are handled, since lp inherits the environment
    // when it is started.
    const ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
    VirtualProgram program;
    program.machine.use_printer(&linux_system::print_page);
    program.machine.type_text(" 4");
    program.run_for_ns(200'000'000);
    EXPECT_TRUE(box_shows(program, "Drucker nicht bereit"));
    EXPECT_TRUE(box_shows(program, "Druckserver nicht erreichbar: /nonexistent/cups.sock"));
    // Enter closes the box. The 1 after it must then work as a menu key again, which the hint of
    // the live screen proves.
    program.machine.type_text("\r");
    program.run_for_ns(100'000'000);
    EXPECT_FALSE(box_shows(program, "Drucker nicht bereit"));
    program.machine.type_text("1");
    program.run_for_ns(100'000'000);
    EXPECT_EQ(program.machine.text(62, 23, 16), "Menue?=LEERTASTE");
}

// Runs a CUPS command on the test's server, which must work.
void cups(const std::string& command) {
    // A failed ASSERT leaves only this helper, not the test that called it. The test is marked as
    // failed but runs on, so a queue set to reject is still set back.
    ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
}

TEST(PrinterTest, TheRealLpsFailuresReadInGerman) {
    ASSERT_NE(std::getenv("STUNDENRING_PRINT_FILE"), nullptr)
        << "run under tests/printing/with_cupsd";
    // The process id keeps test programs that run at the same time out of each other's directory.
    const fs::path home =
        fs::temp_directory_path() / ("stundenring-home-" + std::to_string(getpid()));
    fs::create_directories(home / ".cups");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before lp can read it. It names a default queue that the server does not have.
    std::ofstream(home / ".cups" / "lpoptions") << "Default Verschwunden\n";
    struct Case {
        const char* variable;
        std::string value;
        bool rejecting;  // the queue takes no jobs
        const char* reason;
    };
    const Case cases[] = {
        {"LANG", "C.UTF-8", true, "Drucker Stundenring nimmt keine Auftr\x84ge an"},
        {"LANG", "de_DE.UTF-8", true, "Drucker Stundenring nimmt keine Auftr\x84ge an"},
        {"PRINTER", "Verschwunden", false, "Drucker aus PRINTER nicht vorhanden"},
        {"HOME", home.string(), false, "Drucker aus lpoptions nicht vorhanden"},
        {"CUPS_SERVER", "/nonexistent/cups.sock", false,
         "Druckserver nicht erreichbar: /nonexistent/cups.sock"},
        {"CUPS_SERVER", "127.0.0.1:1", false, "Druckserver nicht erreichbar: 127.0.0.1:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        if (c.rejecting) cups("cupsreject Stundenring");
        std::string failure;
        {
            // The setting lasts only for this block, so cupsaccept below runs in the restored
            // environment.
            const ScopedEnv setting(c.variable, c.value);
            EXPECT_FALSE(linux_system::print_page("page\n", failure));
        }
        if (c.rejecting) cups("cupsaccept Stundenring");
        EXPECT_EQ(failure, c.reason);
    }
    fs::remove_all(home);
}

TEST(PrinterTest, OddServerAndPrinterSettingsReachNoShell) {
    const fs::path marker =
        fs::temp_directory_path() / ("stundenring-marker-" + std::to_string(getpid()));
    const std::string touch = "touch " + marker.string();
    // Each value holds several forms in which a shell would run touch: $(), backticks, a
    // semicolon, a pipe, && and a line break. If one of them were run, the marker file would exist
    // afterwards.
    const ScopedEnv server("CUPS_SERVER", "$(" + touch + ");`" + touch + "`|" + touch);
    const ScopedEnv printer("PRINTER", "a b;" + touch + "&&\n'\"");
    std::string failure;
    EXPECT_FALSE(linux_system::print_page("page\n", failure));
    EXPECT_FALSE(failure.empty());
    EXPECT_FALSE(fs::exists(marker));
}

// An lp of our own on the PATH, that misbehaves as told.
class FakeLpTest : public ::testing::Test {
protected:
    // PATH holds nothing but this directory, so scripts must call other programs by their full
    // path. A second call replaces the script of the case before.
    void install(const std::string& script) {
        const fs::path lp = dir_ / "lp";
        std::ofstream(lp) << "#!/bin/sh\n" << script << "\n";
        fs::permissions(lp, fs::perms::owner_all);
    }
    fs::path dir_ = fs::temp_directory_path() / ("stundenring-lp-" + std::to_string(getpid()));
    // Kept as a member only so that the directory is made during construction. Members are set up
    // in the order they are declared, so dir_ must stand before this one and before path_.
    bool made_ = fs::create_directories(dir_);
    ScopedEnv path_{"PATH", dir_.string()};
    ~FakeLpTest() override { fs::remove_all(dir_); }
};

TEST_F(FakeLpTest, FailuresBecomeOneShortReasonWithinTheTimeLimit) {
    struct Case {
        const char* script;
        const char* reason;
    };
    // The nullptr case writes 5,000,000 bytes without a line end, more than a pipe holds, so lp's
    // output must be drained while it runs; only the bounds on the reason are checked. The case
    // with exec 0<&- 2>&- closes input and error output but lives on, so the end of the output
    // must not be taken for the end of lp. Some scripts never read the page, and their own status
    // must still be what is reported.
    const Case cases[] = {
        {"/bin/cat >/dev/null; echo 'lp: Error - unable to queue from stdin - x.' >&2; exit 1",
         "lp: Error - unable to queue from stdin - x."},
        {"exit 3", "lp meldet Fehler 3"},
        {"/usr/bin/head -c 5000000 /dev/zero | /usr/bin/tr '\\0' x >&2; exit 1", nullptr},
        {"kill -SEGV $$", "lp durch Signal 11 beendet"},
        {"exec /bin/sleep 60", "lp antwortet nicht (nach 5 Sekunden beendet)"},
        {"exec 0<&- 2>&-; /bin/sleep 60", "lp antwortet nicht (nach 5 Sekunden beendet)"},
        {"echo '\xc3\xa4rger | mit \\\\ Zeichen' >&2; exit 1", "\x84rger | mit \\ Zeichen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        install(c.script);
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(linux_system::print_page("page\n", failure));
        // Five seconds are the limit named in the reason; half a second is left for ending lp and
        // collecting it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
        if (c.reason) {
            EXPECT_EQ(failure, c.reason);
        } else {
            EXPECT_LE(failure.size(), 4096u);
            EXPECT_FALSE(failure.empty());
        }
    }
}

TEST_F(FakeLpTest, TheFixedArgumentsAndThePageReachLp) {
    const fs::path seen = dir_ / "seen";
    // Writes one argument per line, then appends the page from standard input, so one comparison
    // covers both. printf is built into the shell and needs no path.
    install("printf '%s\\n' \"$@\" > '" + seen.string() + "'; /bin/cat >> '" + seen.string() + "'");
    std::string failure;
    EXPECT_TRUE(linux_system::print_page("Seite ; $(touch x)\n", failure)) << failure;
    EXPECT_EQ(read_file(seen), "-t\nStundenring\nSeite ; $(touch x)\n");
}

// Whether a process is gone: not there, or a zombie nobody has reaped yet; waited for a while.
bool process_ends(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        // The name in parentheses may itself hold blanks or a ')', so the search runs from the
        // end. In "123 (sleep) Z 1" the state letter stands two places after the last ')'.
        const std::size_t name_end = line.rfind(')');
        if (name_end != std::string::npos && line.compare(name_end + 2, 1, "Z") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(FakeLpTest, WhatLpStartedEndsWithItAndItsExitStatusCounts) {
    struct Case {
        const char* script;  // notes the pid of a child in "child"
        bool printed;
        const char* reason;
    };
    const Case cases[] = {
        // A child, and lp hangs: both end at the time limit.
        {"/bin/sleep 60 & echo $! > child; /bin/sleep 60", false,
         "lp antwortet nicht (nach 5 Sekunden beendet)"},
        // lp is done, but a child holds its error output open.
        {"/bin/cat >/dev/null; /bin/sleep 60 & echo $! > child; exit 0", true, ""},
        {"/bin/sleep 60 & echo $! > child; echo 'lp: kaputt' >&2; exit 1", false, "lp: kaputt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The change of directory makes "child" land in dir_, where it is read back below.
        install(std::string("cd '") + dir_.string() + "'; " + c.script);
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(linux_system::print_page("page\n", failure), c.printed);
        // The children sleep for 60 seconds, so this also shows that print_page does not wait for
        // one that still holds the error output open.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
        EXPECT_EQ(failure, c.reason);
        const pid_t child = std::stoi(read_file(dir_ / "child"));
        EXPECT_TRUE(process_ends(child)) << "lp's child " << child << " still runs";
    }
}

TEST_F(FakeLpTest, AClientConfThatIsNoFileIsSkipped) {
    const fs::path home = dir_ / "home";
    fs::create_directories(home / ".cups");
    // Opening a FIFO for reading blocks until somebody writes to it. If the client.conf were
    // opened like a plain file, the call would hang, and the one second limit below would catch
    // that.
    ASSERT_EQ(mkfifo((home / ".cups" / "client.conf").c_str(), 0600), 0);
    const ScopedEnv home_variable("HOME", home.string());
    const ScopedEnv server("CUPS_SERVER", "/nonexistent/cups.sock");
    install("echo 'lp: Error - No default destination.' >&2; exit 1");
    std::string failure;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(linux_system::print_page("page\n", failure));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(failure, "Druckserver nicht erreichbar: /nonexistent/cups.sock");
}

// Nothing is installed here, so the only directory on PATH is empty.
TEST_F(FakeLpTest, APathWithoutLpIsReported) {
    std::string failure;
    EXPECT_FALSE(linux_system::print_page("page\n", failure));
    EXPECT_EQ(failure, "lp nicht gefunden (Paket cups-client)");
}

}  // namespace
}  // namespace stundenring
