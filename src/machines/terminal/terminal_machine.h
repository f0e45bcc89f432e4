// The machine of a text terminal through ncursesw: the live overview over SSH and on headless
// machines.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "machines/linux/descriptor.h"
#include "machines/linux/descriptor_sleep.h"
#include "machines/linux/system_clock.h"
#include "machines/linux/linux_machine.h"
#include "machines/terminal/cell_picture.h"
#include "machines/terminal/input_parser.h"
#include "machines/terminal/screen_image.h"

struct screen;  // curses' SCREEN, kept out of this header with the rest of curses.h

namespace stundenring::terminal {

// Why the terminal cannot be used, as the one line of runtime error 61.
std::string unusable_message(const std::string& why);

// Takes over the terminal of standard input and output; only one may exist at a time. Throws
// std::runtime_error when curses cannot drive that terminal or it cannot show the program. The
// destructor gives the terminal back as it was. Every signal that ends a process by default,
// and a hung-up terminal, make the next wait ask the console to end the program; after a
// signal the process then ends by that signal. A crash restores the terminal from its signal
// handler. The suspend key (Ctrl+Z, read as a key) gives the terminal back and then stops the
// process's group; SIGTSTP, and SIGTTIN and SIGTTOU when sent, stop the process alone. The
// terminal is used only while the process's group is in its foreground: continued in the
// background, the machine waits without touching it, and takes it again and draws the whole
// screen once in the foreground. A terminal that has stopped reading never holds up the end.
class TerminalMachine final : public LinuxMachine {
public:
    // plain: for screen readers and braille displays, drawings as blanks and the cursor shown.
    explicit TerminalMachine(bool plain = false);
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    bool show_mode(const Framebuffer& screen) override;
    void wait(std::int64_t deadline_ns, InputSink& input) override;
    void beep() override;
    void show_pointer(bool visible) override;

private:
    void wait_on_errand(std::span<pollfd> descriptors, std::int64_t deadline_ns,
                        InputSink& input) override;
    void present();
    void present_if_due(std::int64_t deadline_ns);
    void take_size();
    void follow_resize();
    // A suspend, a continue, a resize, and an end signal as an end request (true then).
    bool take_signals(InputSink& input);
    // Gives the terminal back and stops: the whole process group after the suspend key, else
    // the process alone. Continued, takes the terminal again when in the foreground.
    void suspend(InputSink& input, bool by_key);
    // Whether the terminal is the program's now: given back once its group has left the
    // foreground, taken again (and drawn anew) once it is there again.
    bool terminal_ours();
    // As before the start: through curses in the foreground; in the background, where the
    // shell has taken the terminal and set its own modes, only what the program switched on.
    void give_back();
    void take_back();
    // Sleeps without touching the terminal until the deadline, an end, or the foreground.
    void wait_given_back(std::int64_t deadline_ns, InputSink& input);
    // One ppoll on the terminal (its events asked in `terminal`), the handlers' wake-ups and
    // `also_watched`, until deadline_ns; their revents filled in. What ppoll returned.
    int sleep_until(std::int64_t deadline_ns, pollfd& terminal, std::span<pollfd> also_watched);
    // True, after an end request, when the terminal's poll events say that it is gone.
    bool end_if_gone(short terminal_events, InputSink& input);
    // Keys, clicks and the break from the bytes that have arrived, no more bytes than the
    // console takes keys; with `settle_open`, a sequence begun is settled at once.
    void read_input(InputSink& input, bool settle_open);
    // Everything the parser has made, up to a suspend key, to `input`.
    void hand_over(InputSink& input);
    // Reads up to most_bytes of what waits in the terminal into the parser; how many it read.
    std::size_t read_waiting_bytes(std::size_t most_bytes);
    void write_cell(int row, int column, const TerminalCell& cell);
    short pair_for(const CursesColours& colours);

    // Declared first, closed last: what the handlers use (their plain copies are forgotten
    // first) and what the sleeps watch.
    linux_system::Descriptor wake_read_;   // the wake-up pipe, read end
    linux_system::Descriptor wake_write_;  // and the end the handlers write to
    linux_system::Descriptor null_;        // /dev/null, to cut curses off
    linux_system::Descriptor restore_;     // the terminal without blocking
    ::screen* curses_ = nullptr;
    std::FILE* curses_out_ = nullptr;
    const Framebuffer* screen_ = nullptr;
    Repertoire repertoire_ = Repertoire::unicode;
    ScreenImage image_;
    InputParser parser_;
    linux_system::ClockStepWatch clock_watch_;
    std::optional<linux_system::DescriptorSleep> steady_sleep_;  // the terminal, wake-ups, sets
    TerminalSize size_;
    bool plain_ = false;
    bool redraw_ = true;
    CellOffset shown_cursor_;  // where the last update left the cursor
    bool given_back_ = false;   // to the shell, for a stop or to the background
    bool suspend_key_ = false;  // read, not yet acted on
    // Inputs parsed before the last stop: a suspend key among them was typed before the stop,
    // which served it.
    std::size_t served_inputs_ = 0;
    bool hung_up_ = false;
    bool clock_stepped_ = false;  // seen by a sleep, not yet told
    std::int64_t last_present_ns_ = 0;
    int colours_ = 0;
    int colour_pairs_ = 0;
    short next_pair_ = 1;
    std::array<short, 17 * 17> pairs_{};  // by curses foreground and background, from -1
};

}  // namespace stundenring::terminal
