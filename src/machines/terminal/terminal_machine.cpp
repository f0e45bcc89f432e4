// Presenting the framebuffer through curses, reading keys and clicks, and keeping the terminal
// restorable on every way out.
#include "machines/terminal/terminal_machine.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "machines/terminal/key_table.h"

namespace stundenring::terminal {

namespace {

// The state the signal handlers share with the machine; plain flags and descriptors only.
constexpr std::array<int, 3> end_signals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array<int, 4> crash_signals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
bool machine_exists = false;
volatile std::sig_atomic_t end_signal = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};  // a handler writes a byte so that the poll wakes at once
termios saved_modes{};
std::array<struct sigaction, end_signals.size()> previous_end{};
std::array<struct sigaction, crash_signals.size()> previous_crash{};
struct sigaction previous_winch {};

// What a crash writes before the process dies, curses being no longer trustworthy: mouse
// reports off, cursor keys and keypad normal, cursor visible, colours reset, alternate screen
// left.
constexpr char crash_restore[] =
    "\033[?1000l\033[?1002l\033[?1006l\033[?1l\033>\033[?25h\033[0m\033[?1049l";

constexpr TerminalCell unknown_cell{U'\U0010FFFF', 0xFF, 0xFF};  // never a real picture
constexpr int hang_up_status = 128 + SIGHUP;

void wake() {
    const char byte = 0;
    if (wake_pipe[1] >= 0 && write(wake_pipe[1], &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
}

void on_end_signal(int signal_number) {
    const int saved_errno = errno;
    if (end_signal == 0) end_signal = signal_number;
    wake();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    resized = 1;
    wake();
    errno = saved_errno;
}

void on_crash(int signal_number, siginfo_t* info, void*) {
    if (write(STDOUT_FILENO, crash_restore, sizeof crash_restore - 1) < 0) {
        // Nothing more can be done for a terminal that is gone.
    }
    tcsetattr(STDOUT_FILENO, TCSANOW, &saved_modes);
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        if (crash_signals[i] == signal_number)
            sigaction(signal_number, &previous_crash[i], nullptr);
    }
    // A fault returns and faults again under the previous action (the default, or a
    // sanitizer's report); a signal that was sent is sent again.
    if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void install_handlers() {
    end_signal = 0;
    resized = 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the poll must return for the flag to be seen
    action.sa_handler = on_end_signal;
    for (std::size_t i = 0; i < end_signals.size(); ++i) {
        sigaction(end_signals[i], nullptr, &previous_end[i]);
        // A signal the caller ignores (nohup) stays ignored.
        if (previous_end[i].sa_handler != SIG_IGN) sigaction(end_signals[i], &action, nullptr);
    }
    // Ours instead of curses' own, so that a resize wakes the poll.
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, &previous_winch);

    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO | SA_RESETHAND;
    crash.sa_sigaction = on_crash;
    for (std::size_t i = 0; i < crash_signals.size(); ++i)
        sigaction(crash_signals[i], &crash, &previous_crash[i]);
}

void restore_handlers() {
    for (std::size_t i = 0; i < end_signals.size(); ++i)
        sigaction(end_signals[i], &previous_end[i], nullptr);
    sigaction(SIGWINCH, &previous_winch, nullptr);
    for (std::size_t i = 0; i < crash_signals.size(); ++i)
        sigaction(crash_signals[i], &previous_crash[i], nullptr);
}

void close_wake_pipe() {
    for (int& fd : wake_pipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

std::runtime_error unusable(const std::string& why) {
    return std::runtime_error("Laufzeitfehler 61: Terminal nicht nutzbar (" + why +
                              ") / runtime error 61: cannot use the terminal (" + why + ")");
}

}  // namespace

TerminalMachine::TerminalMachine() {
    assert(!machine_exists && "one terminal machine at a time: they would share the handlers");
    // Only the character type: numbers and texts keep the C rules everywhere else. Without
    // UTF-8, curses blanks every cell beyond ASCII.
    std::setlocale(LC_CTYPE, "");
    if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");

    if (tcgetattr(STDOUT_FILENO, &saved_modes) != 0) throw unusable("tcgetattr");
    if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw unusable("pipe2");
    install_handlers();
    curses_ = newterm(nullptr, stdout, stdin);
    if (curses_ == nullptr) {
        restore_handlers();
        close_wake_pipe();
        const char* term = std::getenv("TERM");
        throw unusable(std::string("TERM=") + (term != nullptr ? term : ""));
    }
    set_term(curses_);
    raw();  // Ctrl+C arrives as byte 3 and becomes the break, as on the PC
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    leaveok(stdscr, TRUE);  // the cursor is hidden, so it need not be moved after an update
    typeahead(-1);          // an update is always finished, not cut short by waiting input
    curs_set(0);
    set_escdelay(25);  // a lone Esc otherwise waits a second for the rest of a sequence
    if (has_colors()) {
        start_color();
        colours_ = COLORS;
        colour_pairs_ = COLOR_PAIRS;
    }
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);  // presses and releases as they come, no clicks made of them
    for (const auto& [sequence, key_code] : extra_key_sequences)
        define_key(sequence.data(), key_code);
    wbkgdset(stdscr, COLOR_PAIR(pair_for(curses_colours(7, 0, colours_))) | ' ');
    take_size();
    machine_exists = true;
}

TerminalMachine::~TerminalMachine() {
    machine_exists = false;
    // Terminals without an alternate screen keep what was shown last: leave them empty.
    if (!hung_up_) {
        werase(stdscr);
        wrefresh(stdscr);
    }
    mousemask(0, nullptr);
    curs_set(1);
    endwin();
    delscreen(curses_);
    restore_handlers();
    close_wake_pipe();
}

bool TerminalMachine::show_mode(const Framebuffer& screen) {
    screen_ = &screen;
    image_.forget();
    redraw_ = true;
    present();  // a new mode shows at once, as on the PC
    return true;
}

void TerminalMachine::take_size() {
    int rows = 0, columns = 0;
    getmaxyx(stdscr, rows, columns);
    size_ = TerminalSize{std::max(rows, 0), std::max(columns, 0)};
    shown_.assign(static_cast<std::size_t>(size_.rows) * size_.columns, unknown_cell);
    redraw_ = true;
}

void TerminalMachine::follow_resize() {
    winsize window{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_row > 0 && window.ws_col > 0)
        resize_term(window.ws_row, window.ws_col);
    take_size();
    clearok(curscr, TRUE);  // what the terminal shows after a resize is anyone's guess
    present();
}

void TerminalMachine::present() {
    last_present_ns_ = monotonic_ns();
    if (screen_ == nullptr || size_.rows == 0 || size_.columns == 0) return;
    const bool changed = image_.update(*screen_, reader_);
    if (!changed && !redraw_) return;
    if (redraw_) {
        werase(stdscr);
        std::fill(shown_.begin(), shown_.end(), unknown_cell);
        redraw_ = false;
    }
    const auto put = [&](int row, int column) {
        const TerminalCell cell = terminal_cell(image_, size_, column, row);
        TerminalCell& shown = shown_[static_cast<std::size_t>(row) * size_.columns + column];
        if (cell == shown) return;
        write_cell(row, column, cell);
        shown = cell;
    };
    const int rows = std::min(size_.rows, image_.rows());
    const int columns = std::min(size_.columns, Framebuffer::columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            put(row, column);
    }
    if (is_too_small(size_)) {
        for (int column = 0; column < size_.columns; ++column)
            put(size_.rows - 1, column);
    }
    wrefresh(stdscr);
}

void TerminalMachine::write_cell(int row, int column, const TerminalCell& cell) {
    const CursesColours colours = curses_colours(cell.foreground, cell.background, colours_);
    const wchar_t text[2] = {static_cast<wchar_t>(cell.character), L'\0'};
    cchar_t shape{};
    setcchar(&shape, text, colours.bold ? A_BOLD : A_NORMAL, pair_for(colours), nullptr);
    // The bottom right cell is written, though curses reports that the cursor cannot follow.
    mvwadd_wch(stdscr, row, column, &shape);
}

short TerminalMachine::pair_for(const CursesColours& colours) {
    if (colours.foreground < 0 || colours_ == 0) return 0;
    short& pair =
        pairs_[static_cast<std::size_t>((colours.foreground + 1) * 17 + colours.background + 1)];
    if (pair == 0 && next_pair_ < colour_pairs_ &&
        init_pair(next_pair_, static_cast<short>(colours.foreground),
                  static_cast<short>(colours.background)) == OK) {
        pair = next_pair_++;
    }
    return pair;  // out of pairs: the terminal's own colours
}

bool TerminalMachine::take_signals(InputSink& input) {
    if (resized) {
        resized = 0;
        follow_resize();
    }
    if (const int signal_number = end_signal; signal_number != 0) {
        input.end_request(128 + signal_number);
        return true;
    }
    return false;
}

void TerminalMachine::wait(std::int64_t deadline_ns, InputSink& input) {
    if (take_signals(input)) return;
    if (hung_up_) {
        input.end_request(hang_up_status);
        return;
    }
    std::int64_t now_ns = monotonic_ns();
    const bool changed = redraw_ || (screen_ != nullptr && !image_.is_current(*screen_));
    if (present_due(changed, now_ns, last_present_ns_, deadline_ns)) {
        present();
        now_ns = monotonic_ns();
    }

    const std::int64_t remaining_ns = std::max<std::int64_t>(deadline_ns - now_ns, 0);
    const timespec timeout{static_cast<time_t>(remaining_ns / 1'000'000'000),
                           static_cast<long>(remaining_ns % 1'000'000'000)};
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    if (ready > 0 && (watched[1].revents & POLLIN)) {
        char drained[64];
        while (read(wake_pipe[0], drained, sizeof drained) > 0) {
        }
    }
    if (take_signals(input) || ready <= 0) return;

    const short terminal = watched[0].revents;
    int waiting_bytes = 0;
    // Readable with nothing to read is a terminal that is gone, as is a hang-up or an error:
    // end the program rather than poll it forever.
    const bool gone = (terminal & (POLLHUP | POLLERR | POLLNVAL)) ||
                      ((terminal & POLLIN) && ioctl(STDIN_FILENO, FIONREAD, &waiting_bytes) == 0 &&
                       waiting_bytes == 0);
    if (gone) {
        hung_up_ = true;
        input.end_request(hang_up_status);
        return;
    }
    if (terminal & POLLIN) read_input(input);
}

void TerminalMachine::read_input(InputSink& input) {
    // All that has arrived, but a bounded amount, so that a flood still lets the program run.
    for (int taken = 0; taken < 256; ++taken) {
        wint_t code = 0;
        const int kind = wget_wch(stdscr, &code);
        if (kind == ERR) return;
        KeyInput key;
        if (kind != KEY_CODE_YES) {
            key = translate_character(static_cast<char32_t>(code));
        } else if (code == KEY_MOUSE) {
            MEVENT event{};
            if (getmouse(&event) != OK || screen_ == nullptr) continue;
            for (const bool pressed : {true, false}) {
                if (!(event.bstate & (pressed ? BUTTON1_PRESSED : BUTTON1_RELEASED))) continue;
                if (const auto click = translate_click(event.x, event.y, pressed, screen_->rows(),
                                                       screen_->cell_height)) {
                    input.mouse(click->x, click->y, click->left_button);
                }
            }
            continue;
        } else if (code == KEY_RESIZE) {
            follow_resize();
            continue;
        } else {
            key = translate_key_code(static_cast<int>(code));
        }
        if (key.kind == KeyInput::key) input.key(key.character, key.scan_code);
        if (key.kind == KeyInput::break_request) input.break_request();
    }
}

void TerminalMachine::beep() {
    ::beep();
}

void TerminalMachine::show_pointer(bool) {
    // The terminal draws its own pointer, or none.
}

}  // namespace stundenring::terminal
