// The machine of a text terminal through ncursesw: the live overview over SSH and on headless
// machines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_reader.h"
#include "machines/linux/linux_machine.h"
#include "machines/terminal/cell_picture.h"
#include "machines/terminal/screen_image.h"

struct screen;  // curses' SCREEN, kept out of this header with the rest of curses.h

namespace stundenring::terminal {

// Takes over the terminal of standard input and output; only one may exist at a time. Throws
// std::runtime_error when curses cannot drive that terminal. The destructor gives the terminal
// back as it was; SIGTERM, SIGHUP, SIGINT and a hung-up terminal make the next wait ask the
// console to end the program, and a crash restores the terminal from its signal handler.
class TerminalMachine final : public LinuxMachine {
public:
    TerminalMachine();
    ~TerminalMachine() override;
    TerminalMachine(const TerminalMachine&) = delete;
    TerminalMachine& operator=(const TerminalMachine&) = delete;

    bool show_mode(const Framebuffer& screen) override;
    void wait(std::int64_t deadline_ns, InputSink& input) override;
    void beep() override;
    void show_pointer(bool visible) override;

private:
    void present();
    void take_size();
    void follow_resize();
    // Resizes, and the end signals as an end request (true then).
    bool take_signals(InputSink& input);
    void read_input(InputSink& input);
    void write_cell(int row, int column, const TerminalCell& cell);
    short pair_for(const CursesColours& colours);

    ::screen* curses_ = nullptr;
    const Framebuffer* screen_ = nullptr;
    CellReader reader_;
    ScreenImage image_;
    TerminalSize size_;
    std::vector<TerminalCell> shown_;  // what curses holds, terminal row by row
    bool redraw_ = true;
    bool hung_up_ = false;
    std::int64_t last_present_ns_ = 0;
    int colours_ = 0;
    int colour_pairs_ = 0;
    short next_pair_ = 1;
    std::array<short, 17 * 17> pairs_{};  // by curses foreground and background, from -1
};

}  // namespace stundenring::terminal
