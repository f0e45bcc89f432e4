// Presenting the framebuffer through curses, reading keys and clicks, and keeping the terminal
// restorable on every way out: ends, signals, crashes, a suspend and a terminal that has
// stopped reading.
#include "machines/terminal/terminal_machine.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "machines/linux/descriptor.h"
#include "machines/linux/end_by_signal.h"
#include "machines/linux/printer.h"
#include "machines/linux/system_clock.h"
#include "machines/terminal/key_table.h"
#include "machines/terminal/signal_roles.h"

namespace stundenring::terminal {

std::string unusable_message(const std::string& why) {
    return "Laufzeitfehler 61: Terminal nicht nutzbar (" + why +
           ") / runtime error 61: cannot use the terminal (" + why + ")";
}

namespace {

// The state the signal handlers share with the machine; plain flags and descriptors only. The
// machine owns the descriptors and sets these to -1 before they are closed.
bool machine_exists = false;
volatile std::sig_atomic_t end_signal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t continued = 0;
// Set while curses writes: a terminal that has stopped reading may hold it there for ever.
volatile std::sig_atomic_t output_busy = 0;
// Set while the last output runs against its deadline (SIGALRM).
volatile std::sig_atomic_t output_deadline_armed = 0;
volatile std::sig_atomic_t output_cut = 0;
int wake_fd = -1;     // a handler writes a byte so that the poll wakes at once
int curses_fd = -1;   // curses' own descriptor of the terminal, for output and modes
int null_fd = -1;     // /dev/null, put in its place to cut curses off
int restore_fd = -1;  // the terminal without blocking, for the restore without curses
termios saved_modes{};
// The file status flags of standard input and output before the start: a shell may leave the
// terminal without blocking, on which curses would spin on a terminal that has stopped
// reading. The program blocks on them itself, and gives them back as they were.
int saved_input_flags = -1;
int saved_output_flags = -1;
std::array<struct sigaction, NSIG> previous_actions{};
std::array<bool, NSIG> handled{};

// What the terminal is given back without curses (after a crash, or when curses was cut off):
// mouse reports off, cursor keys and keypad normal, cursor visible, colours reset, alternate
// screen left.
constexpr char plain_restore[] =
    "\033[?1000l\033[?1002l\033[?1006l\033[?1l\033>\033[?25h\033[0m\033[?1049l";

constexpr int hang_up_status = 128 + SIGHUP;
// How often a program whose terminal is given back looks whether it is in the foreground again:
// a shell's fg of a job running in the background only hands it the terminal, without a signal.
constexpr std::int64_t foreground_look_ns = 100'000'000;
// How long the last output may take before curses is cut off from the terminal.
constexpr long last_output_limit_us = 100'000;

void wake() {
    const char byte = 0;
    if (wake_fd >= 0 && write(wake_fd, &byte, 1) < 0) {
        // A full pipe already holds a wake-up.
    }
}

// From now on curses writes to /dev/null and sets the modes of nothing; a write or a drain
// that waits for the terminal returns at once. Safe in a signal handler.
void cut_output() {
    if (output_cut != 0 || curses_fd < 0 || null_fd < 0) return;
    if (dup3(null_fd, curses_fd, O_CLOEXEC) == curses_fd) output_cut = 1;
}

// Blocking, noting the flags as they were unless they are noted already. Both are noted
// before either is changed: the two are often one open file, which shares its flags.
void take_descriptor_flags() {
    if (saved_input_flags < 0) saved_input_flags = fcntl(STDIN_FILENO, F_GETFL);
    if (saved_output_flags < 0) saved_output_flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (saved_input_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, saved_input_flags & ~O_NONBLOCK);
    if (saved_output_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, saved_output_flags & ~O_NONBLOCK);
}

// Safe in a signal handler.
void give_back_descriptor_flags() {
    if (saved_input_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, saved_input_flags);
    if (saved_output_flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, saved_output_flags);
    saved_input_flags = saved_output_flags = -1;
}

// Safe in a signal handler; the write never waits for a terminal that does not read.
void write_plain_restore() {
    if (restore_fd >= 0 && write(restore_fd, plain_restore, sizeof plain_restore - 1) < 0) {
        // Nothing more can be done for a terminal that is gone or full.
    }
}

// Whether the terminal's job control lets the program use the terminal: its process group is
// the foreground one, or the terminal has none or is not the program's controlling terminal
// (where the kernel lets it, too). Safe in a signal handler.
bool in_foreground() {
    const pid_t group = tcgetpgrp(STDOUT_FILENO);
    return group <= 0 || group == getpgrp();
}

// Safe in a signal handler. The modes only in the foreground: in the background the shell has
// set its own, and a change would stop the program's whole group.
void restore_without_curses() {
    write_plain_restore();
    if (in_foreground()) tcsetattr(STDOUT_FILENO, TCSANOW, &saved_modes);
    give_back_descriptor_flags();
}

void on_end_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    // A broken pipe of the program's own write is that write's error, not an end.
    const bool own_broken_pipe = signal_number == SIGPIPE && info != nullptr &&
                                 info->si_code == SI_USER && info->si_pid == getpid();
    if (signal_number == SIGALRM && output_deadline_armed != 0) {
        cut_output();
    } else if (!own_broken_pipe) {
        if (end_signal == 0) end_signal = signal_number;
        if (output_busy != 0) cut_output();  // else the end could wait for the terminal for ever
        wake();
    }
    errno = saved_errno;
}

void on_flag_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    switch (signal_role(signal_number)) {
        case SignalRole::suspend:
            if (asks_to_stop(signal_number, info != nullptr ? info->si_code : SI_USER))
                suspend_requested = 1;
            break;
        case SignalRole::resume:
            continued = 1;
            linux_system::note_continued();
            break;
        case SignalRole::resize:
            resized = 1;
            break;
        default:
            break;
    }
    wake();
    errno = saved_errno;
}

void on_crash(int signal_number, siginfo_t* info, void*) {
    restore_without_curses();
    linux_system::end_running_lp();
    sigaction(signal_number, &previous_actions[static_cast<std::size_t>(signal_number)], nullptr);
    // A fault returns and faults again under the previous action (the default, or a
    // sanitizer's report); a signal that was sent is sent again.
    if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void take_signal(int signal_number, const struct sigaction& action) {
    const auto at = static_cast<std::size_t>(signal_number);
    if (sigaction(signal_number, nullptr, &previous_actions[at]) != 0) return;
    // A signal the caller ignores (nohup, a shell without job control) stays ignored.
    if (previous_actions[at].sa_handler == SIG_IGN &&
        signal_role(signal_number) != SignalRole::crash)
        return;
    handled[at] = sigaction(signal_number, &action, nullptr) == 0;
}

// Before curses starts: it then leaves the suspend and the resize to us, and does not touch
// the suspend signal around every update.
void install_handlers() {
    for (volatile std::sig_atomic_t* flag : {&end_signal, &resized, &suspend_requested, &continued,
                                             &output_busy, &output_deadline_armed, &output_cut})
        *flag = 0;
    struct sigaction ending {};
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_SIGINFO;  // no SA_RESTART: the poll must return for the flag to be seen
    ending.sa_sigaction = on_end_signal;
    struct sigaction flag {};
    sigemptyset(&flag.sa_mask);
    flag.sa_flags = SA_SIGINFO;
    flag.sa_sigaction = on_flag_signal;
    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO | SA_RESETHAND;
    crash.sa_sigaction = on_crash;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        switch (signal_role(signal_number)) {
            case SignalRole::end:
                take_signal(signal_number, ending);
                break;
            case SignalRole::crash:
                take_signal(signal_number, crash);
                break;
            case SignalRole::suspend:
            case SignalRole::resume:
            case SignalRole::resize:
                take_signal(signal_number, flag);
                break;
            case SignalRole::left_alone:
                break;
        }
    }
}

void restore_handlers() {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        const auto at = static_cast<std::size_t>(signal_number);
        if (handled[at]) sigaction(signal_number, &previous_actions[at], nullptr);
        handled[at] = false;
    }
}

bool suspend_key_allowed() {
    return handled[SIGTSTP];
}

// Before the machine's owners close them, after the handlers are restored.
void forget_descriptors() {
    for (int* fd : {&wake_fd, &curses_fd, &null_fd, &restore_fd})
        *fd = -1;
}

// The last output must end even on a terminal that has stopped reading: after the limit,
// SIGALRM cuts curses off.
void arm_output_deadline() {
    struct sigaction alarm {};
    sigemptyset(&alarm.sa_mask);
    alarm.sa_flags = SA_SIGINFO;
    alarm.sa_sigaction = on_end_signal;
    if (!handled[SIGALRM]) {
        sigaction(SIGALRM, &alarm, &previous_actions[SIGALRM]);
        handled[SIGALRM] = true;
    }
    output_deadline_armed = 1;
    const itimerval limit{{0, 0}, {0, last_output_limit_us}};
    setitimer(ITIMER_REAL, &limit, nullptr);
}

void disarm_output_deadline() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    output_deadline_armed = 0;
}

// A use of the terminal, made after in_foreground said yes. Should the shell take the terminal
// just then, the kernel's SIGTTOU or SIGTTIN would make curses retry its write or mode change
// for ever (and stop the program's whole group); held, the write or change goes through once
// and a read fails.
class TerminalUse {
public:
    TerminalUse() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGTTOU);
        sigaddset(&held, SIGTTIN);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~TerminalUse() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    TerminalUse(const TerminalUse&) = delete;
    TerminalUse& operator=(const TerminalUse&) = delete;

private:
    sigset_t before_{};
};

// Curses output that may meet a terminal that has stopped reading: an end signal meanwhile
// cuts curses off, so the end never waits for the terminal.
class OutputGuard {
public:
    OutputGuard() { output_busy = 1; }
    ~OutputGuard() { output_busy = 0; }
    OutputGuard(const OutputGuard&) = delete;
    OutputGuard& operator=(const OutputGuard&) = delete;

private:
    TerminalUse use_;
};

std::runtime_error unusable(const std::string& why) {
    return std::runtime_error(unusable_message(why));
}

// The locale's character set when it names a single-byte one (Latin-1, Latin-9); else UTF-8,
// also where it names none (C, POSIX, unset: usual on servers, whose terminals are UTF-8).
// Without one of them, curses blanks every cell beyond ASCII. Only the character type: numbers
// and texts keep the C rules everywhere else.
bool take_character_set() {
    std::setlocale(LC_CTYPE, "");
    const std::string_view codeset = nl_langinfo(CODESET);
    const bool single_byte = codeset != "UTF-8" && codeset != "ANSI_X3.4-1968" && MB_CUR_MAX == 1;
    if (!single_byte && codeset != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
    return single_byte;
}

// The characters of the single-byte set's upper half, as the locale reads them.
InputParser::UpperHalf upper_half() {
    InputParser::UpperHalf characters{};
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char byte = static_cast<char>(0xA0 + i);
        std::mbstate_t state{};
        wchar_t character = 0;
        if (std::mbrtowc(&character, &byte, 1, &state) == 1)
            characters[i] = static_cast<char32_t>(character);
    }
    return characters;
}

Repertoire repertoire_of(bool single_byte) {
    if (single_byte) return Repertoire::single_byte;
    const char* term = std::getenv("TERM");
    return term != nullptr && std::string_view(term).starts_with("linux") ? Repertoire::console_font
                                                                          : Repertoire::unicode;
}

bool has_string(const char* capability) {
    const char* value = tigetstr(capability);
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

// Whether curses can show the program on its terminal: it must address the cursor, and show
// the boxes and the note either in colours or at least in reverse video.
bool terminal_fits() {
    return has_string("cup") && (tigetnum("colors") >= 8 || has_string("rev"));
}

}  // namespace

TerminalMachine::TerminalMachine(bool plain) : plain_(plain) {
    assert(!machine_exists && "one terminal machine at a time: they would share the handlers");
    const bool single_byte = take_character_set();
    repertoire_ = repertoire_of(single_byte);
    image_ = ScreenImage(repertoire_, plain ? DrawingStyle::blanks : DrawingStyle::pictures);
    if (single_byte) parser_ = InputParser(upper_half());

    if (tcgetattr(STDOUT_FILENO, &saved_modes) != 0) throw unusable("tcgetattr");
    // Started in the background (stundenring &): before its handlers are in place, this first
    // change of modes (to the same ones) stops it as it stops any terminal program, until fg.
    tcsetattr(STDOUT_FILENO, TCSANOW, &saved_modes);
    const auto give_up = [this](const std::string& why) {
        if (curses_ != nullptr) {
            endwin();
            delscreen(curses_);
            curses_ = nullptr;
        }
        curses_fd = -1;
        if (curses_out_ != nullptr) std::fclose(curses_out_);  // and curses' descriptor with it
        curses_out_ = nullptr;
        give_back_descriptor_flags();
        restore_handlers();
        forget_descriptors();
        return unusable(why);
    };
    // curses gets a descriptor of its own, which cut_output can replace without touching the
    // terminal's.
    // Its stream owns it once made.
    linux_system::Descriptor curses_own(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    curses_out_ = curses_own ? fdopen(curses_own.get(), "w") : nullptr;
    if (curses_out_ != nullptr) curses_fd = curses_own.release();
    null_.reset(open("/dev/null", O_WRONLY | O_CLOEXEC));
    null_fd = null_.get();
    restore_.reset(open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    restore_fd = restore_ ? restore_.get() : STDOUT_FILENO;  // blocking, but better than nothing
    int wake_pipe[2] = {-1, -1};
    if (curses_out_ == nullptr || pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw give_up("pipe2");
    wake_read_.reset(wake_pipe[0]);
    wake_write_.reset(wake_pipe[1]);
    wake_fd = wake_write_.get();
    steady_sleep_.emplace({STDIN_FILENO, wake_read_.get(), clock_watch_.descriptor()});
    install_handlers();
    take_descriptor_flags();
    // The size the terminal itself tells, whatever LINES and COLUMNS of the environment say:
    // they are often left from another terminal.
    use_tioctl(TRUE);
    curses_ = newterm(nullptr, curses_out_, stdin);
    const char* term = std::getenv("TERM");
    const std::string term_text = std::string("TERM=") + (term != nullptr ? term : "");
    if (curses_ == nullptr) throw give_up(term_text);
    set_term(curses_);
    if (!terminal_fits()) throw give_up(term_text);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);  // the keypad's application mode, whose sequences the parser knows
    intrflush(stdscr, FALSE);
    // The cursor, hidden or not, ends each update where the user's attention is, since
    // braille displays and screen readers follow it.
    leaveok(stdscr, FALSE);
    typeahead(-1);  // an update is always finished, not cut short by waiting input
    curs_set(plain_ ? 1 : 0);
    // Until it has once come back from endwin, curses writes every cursor move with a system
    // call of its own; one round trip now (before the colours, which it would reset on the
    // way) makes each later update a single write.
    endwin();
    doupdate();
    keypad(stdscr, TRUE);  // coming back leaves the keypad off until the next key read
    if (has_colors()) {
        start_color();
        use_default_colors();  // pair 0, the surround and a cleared screen: the terminal's own
        colours_ = COLORS;
        colour_pairs_ = COLOR_PAIRS;
    }
    // Switches the terminal's mouse reports on; the input parser reads them.
    mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    take_size();
    machine_exists = true;
}

TerminalMachine::~TerminalMachine() {
    machine_exists = false;
    arm_output_deadline();
    if (!given_back_ && in_foreground()) {
        const OutputGuard guard;
        // Terminals without an alternate screen keep what was shown last: leave them empty.
        if (!hung_up_ && output_cut == 0) {
            werase(stdscr);
            wrefresh(stdscr);
        }
        mousemask(0, nullptr);
        curs_set(1);
        endwin();
    } else {
        give_back();  // nothing to do when it is given back already
    }
    disarm_output_deadline();
    if (output_cut != 0) restore_without_curses();
    delscreen(curses_);
    curses_fd = -1;
    std::fclose(curses_out_);
    give_back_descriptor_flags();
    restore_handlers();
    forget_descriptors();
    if (const int signal_number = end_signal; signal_number != 0)
        linux_system::end_by_signal(signal_number);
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
    if (!terminal_ours() || screen_ == nullptr || size_.rows == 0 || size_.columns == 0) return;
    const std::vector<ImageCell>& changed = image_.update(*screen_);
    const CellOffset cursor = cursor_cell(size_, image_.rows(), screen_->attention);
    if (changed.empty() && !redraw_ && cursor == shown_cursor_) return;
    if (redraw_) {
        werase(stdscr);
        redraw_ = false;
        for (int row = 0; row < size_.rows; ++row) {
            for (int column = 0; column < size_.columns; ++column)
                write_cell(row, column, terminal_cell(image_, size_, column, row));
        }
    } else {
        // Only the cells the image found changed: the rest of the terminal cannot have.
        const CellOffset origin = image_origin(size_, image_.rows());
        for (const ImageCell& cell : changed) {
            const int column = origin.column + cell.column, row = origin.row + cell.row;
            if (column < size_.columns && row < size_.rows)
                write_cell(row, column, terminal_cell(image_, size_, column, row));
        }
    }
    wmove(stdscr, cursor.row, cursor.column);
    shown_cursor_ = cursor;
    const OutputGuard guard;
    wrefresh(stdscr);
}

void TerminalMachine::write_cell(int row, int column, const TerminalCell& cell) {
    wchar_t character = static_cast<wchar_t>(cell.character);
    if (repertoire_ == Repertoire::single_byte) {
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        if (std::wcrtomb(bytes, character, &state) == static_cast<std::size_t>(-1))
            character = static_cast<wchar_t>(ascii_stand_in(cell.character));
    }
    const wchar_t text[2] = {character, L'\0'};
    cchar_t shape{};
    if (cell.terminal_colours) {
        setcchar(&shape, text, A_NORMAL, 0, nullptr);
    } else {
        const CursesColours colours = curses_colours(cell.foreground, cell.background, colours_);
        const attr_t attributes =
            (colours.bold ? A_BOLD : A_NORMAL) | (colours.reverse ? A_REVERSE : A_NORMAL);
        setcchar(&shape, text, attributes, pair_for(colours), nullptr);
    }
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
    if (const bool key = std::exchange(suspend_key_, false); key || suspend_requested) {
        suspend_requested = 0;
        const std::int64_t stopped_ns = monotonic_ns();
        suspend(input, key);
        input.continued(stopped_ns);
    }
    // A stop from outside (SIGSTOP) is seen only at its end; when it began, no one tells.
    if (continued) {
        continued = 0;
        // Stopped from outside without a word (SIGSTOP): in the foreground, the terminal may
        // show anything by now.
        if (!given_back_ && in_foreground()) {
            take_back();
        } else {
            terminal_ours();
        }
    }
    if (resized) {
        resized = 0;
        if (!given_back_) follow_resize();  // else when the terminal is taken back
    }
    if (const int signal_number = end_signal; signal_number != 0) {
        input.end_request(128 + signal_number);
        return true;
    }
    return false;
}

void TerminalMachine::suspend(InputSink& input, bool by_key) {
    // Stopped from outside: what was typed before the stop stays the program's, not the
    // shell's: all of it is read now, and what the console has no room for waits in the parser.
    // After the suspend key, what follows it is typed for the shell.
    if (!by_key && terminal_ours()) {
        read_input(input, false);
        read_waiting_bytes(std::numeric_limits<std::size_t>::max());
    }
    give_back();
    // Stopped the way the shell expects: after the key, with the rest of the program's process
    // group, as the terminal's own suspend key would, but only now that the terminal is given
    // back (a wrapper such as sh -c stopped at once would let the shell take the terminal
    // before that); from outside, alone, as sent. SIGCONT goes on from here.
    struct sigaction stop {};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    if (by_key) {
        kill(0, SIGTSTP);
    } else {
        raise(SIGTSTP);
    }
    sigaction(SIGTSTP, &ours, nullptr);
    // This stop answered every request that came while the program gave the terminal back or
    // was stopped.
    suspend_requested = 0;
    suspend_key_ = false;
    served_inputs_ = parser_.waiting();
    continued = 0;
    terminal_ours();  // continued in the background: not yet
}

bool TerminalMachine::terminal_ours() {
    const bool foreground = in_foreground();
    if (given_back_ && foreground) {
        take_back();
    } else if (!given_back_ && !foreground) {
        give_back();
    }
    return !given_back_;
}

void TerminalMachine::give_back() {
    if (given_back_) return;
    given_back_ = true;
    if (in_foreground()) {
        // Modes, cursor, mouse, keypad and the screen as they were before the start.
        const OutputGuard guard;
        endwin();
    } else {
        // The shell has taken the terminal and set its own modes, which must stay; what the
        // program switched on is switched off.
        write_plain_restore();
    }
    give_back_descriptor_flags();
}

void TerminalMachine::take_back() {
    given_back_ = false;
    // Whatever happened to the terminal meanwhile (a shell, another program, a new size), it
    // gets the program's modes and the whole screen again.
    if (isendwin() == FALSE) {
        const OutputGuard guard;
        endwin();
    }
    take_descriptor_flags();
    follow_resize();
    const OutputGuard guard;
    keypad(stdscr, TRUE);
}

void TerminalMachine::present_if_due(std::int64_t deadline_ns) {
    const std::int64_t now_ns = monotonic_ns();
    const bool changed = redraw_ || (screen_ != nullptr && !image_.is_current(*screen_));
    if (present_due(changed, now_ns, last_present_ns_, deadline_ns)) present();
}

int TerminalMachine::sleep_until(std::int64_t deadline_ns, pollfd& terminal,
                                 std::span<pollfd> also_watched) {
    int ready = 0;
    bool woken = false;  // by a signal handler's byte in the wake-up pipe
    if (also_watched.empty() && terminal.events == POLLIN) {
        // The sleep between passes, on keys, wake-ups and clock sets alone.
        std::array<short, 3> events{};
        ready = steady_sleep_->sleep_until(deadline_ns, events);
        terminal.revents = events[0];
        woken = events[1] & POLLIN;
        if ((events[2] & POLLIN) && clock_watch_.take_step()) clock_stepped_ = true;
    } else {
        std::array<pollfd, 6> watched{};
        assert(also_watched.size() + 2 <= watched.size());
        watched[0] = terminal;
        watched[1] = {wake_read_.get(), POLLIN, 0};
        std::copy(also_watched.begin(), also_watched.end(), watched.begin() + 2);
        const timespec timeout = linux_system::time_until(deadline_ns);
        ready = ppoll(watched.data(), 2 + also_watched.size(), &timeout, nullptr);
        terminal.revents = watched[0].revents;
        woken = watched[1].revents & POLLIN;
        for (std::size_t i = 0; i < also_watched.size(); ++i)
            also_watched[i].revents = watched[2 + i].revents;
    }
    if (ready > 0 && woken) {
        char drained[64];
        while (read(wake_read_.get(), drained, sizeof drained) > 0) {
        }
    }
    return ready;
}

bool TerminalMachine::end_if_gone(short terminal_events, InputSink& input) {
    int waiting_bytes = 0;
    // Readable with nothing to read is a terminal that is gone, as is a hang-up or an error:
    // end the program rather than poll it forever.
    const bool gone = (terminal_events & (POLLHUP | POLLERR | POLLNVAL)) ||
                      ((terminal_events & POLLIN) &&
                       ioctl(STDIN_FILENO, FIONREAD, &waiting_bytes) == 0 && waiting_bytes == 0);
    if (gone) {
        hung_up_ = true;
        input.end_request(hang_up_status);
    }
    return gone;
}

void TerminalMachine::wait(std::int64_t deadline_ns, InputSink& input) {
    if (take_signals(input)) return;
    if (hung_up_) {
        input.end_request(hang_up_status);
        return;
    }
    if (!terminal_ours()) {
        wait_given_back(deadline_ns, input);
        return;
    }
    present_if_due(deadline_ns);
    // A deadline already passed asks only for what has arrived: what the parser has begun is
    // settled then, not left to act later.
    const bool arrived_only = deadline_ns <= monotonic_ns();
    if (parser_.has_input()) {  // parsed before, when the console had no room for it
        read_input(input, arrived_only);
        return;
    }

    // An open escape sequence is settled at its deadline, even if no byte comes.
    std::int64_t wake_ns = deadline_ns;
    if (const auto open_ns = parser_.deadline_ns()) wake_ns = std::min(wake_ns, *open_ns);
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    const int ready = sleep_until(wake_ns, terminal, {});
    if (std::exchange(clock_stepped_, false)) input.clock_step();
    if (take_signals(input)) return;
    if (ready > 0 && end_if_gone(terminal.revents, input)) return;
    // A sleep that simply ran out with nothing begun reads nothing.
    if (ready > 0 || parser_.deadline_ns()) read_input(input, arrived_only);
}

void TerminalMachine::wait_given_back(std::int64_t deadline_ns, InputSink& input) {
    // Only a hang-up from the terminal: its keys are the shell's now.
    pollfd terminal{STDIN_FILENO, 0, 0};
    pollfd clock{clock_watch_.descriptor(), POLLIN, 0};
    while (given_back_) {
        const std::int64_t now_ns = monotonic_ns();
        if (now_ns >= deadline_ns) return;
        const int ready =
            sleep_until(std::min(deadline_ns, now_ns + foreground_look_ns), terminal, {&clock, 1});
        if ((clock.revents & POLLIN) && clock_watch_.take_step()) input.clock_step();
        if (take_signals(input)) return;
        if (ready > 0 && end_if_gone(terminal.revents, input)) return;
        terminal_ours();
    }
}

void TerminalMachine::wait_on_errand(std::span<pollfd> descriptors, std::int64_t deadline_ns,
                                     InputSink& input) {
    if (take_signals(input)) return;
    if (hung_up_) {
        input.end_request(hang_up_status);
        return;
    }
    present_if_due(deadline_ns);
    // Keys wait in the terminal until the program reads again; a hang-up still counts.
    pollfd terminal{STDIN_FILENO, 0, 0};
    const int ready = sleep_until(deadline_ns, terminal, descriptors);
    if (take_signals(input) || ready <= 0) return;
    end_if_gone(terminal.revents, input);
}

void TerminalMachine::read_input(InputSink& input, bool settle_open) {
    parser_.timeout(monotonic_ns());
    hand_over(input);
    // No more bytes than the console takes keys in this wait, as a byte makes one key at most:
    // the rest waits in the terminal's queue, in order (after a suspend key, for the shell),
    // and a flood the program does not read stays there, not in the program.
    while (!suspend_key_ && read_waiting_bytes(input.key_room()) > 0)
        hand_over(input);
    if (settle_open && !suspend_key_) {
        parser_.flush();
        hand_over(input);
    }
}

void TerminalMachine::hand_over(InputSink& input) {
    std::vector<InputEvent> events;
    while (!suspend_key_ && parser_.has_input()) {
        const ParsedInput parsed = parser_.take();
        const bool served = served_inputs_ > 0;
        if (served) --served_inputs_;
        if (parsed.kind == ParsedInput::suspend_request && suspend_key_allowed()) {
            suspend_key_ = !served;  // the next look at the signals stops; the rest waits
        } else if (parsed.kind == ParsedInput::key || parsed.kind == ParsedInput::suspend_request) {
            events.push_back({InputEvent::key, parsed.character, parsed.scan_code});
        } else if (parsed.kind == ParsedInput::break_request) {
            events.push_back({InputEvent::break_request});
        } else if (screen_ != nullptr) {
            const CellOffset origin = image_origin(size_, screen_->rows());
            if (const auto click =
                    translate_click(parsed.column - origin.column, parsed.row - origin.row,
                                    parsed.pressed, screen_->rows(), screen_->cell_height))
                events.push_back({InputEvent::mouse, 0, 0, click->x, click->y, click->left_button});
        }
    }
    if (!events.empty()) input.arrived(events);
}

std::size_t TerminalMachine::read_waiting_bytes(std::size_t most_bytes) {
    const TerminalUse use;
    std::size_t taken = 0;
    while (taken < most_bytes) {
        int waiting = 0;
        if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0) break;
        std::uint8_t bytes[256];
        const std::size_t wanted =
            std::min({static_cast<std::size_t>(waiting), most_bytes - taken, sizeof bytes});
        const ssize_t got = read(STDIN_FILENO, bytes, wanted);
        if (got <= 0) break;
        // One time for the whole batch, settled first: then no byte of it makes more than one
        // input.
        const std::int64_t now_ns = monotonic_ns();
        parser_.timeout(now_ns);
        for (ssize_t i = 0; i < got; ++i)
            parser_.add(bytes[i], now_ns);
        taken += static_cast<std::size_t>(got);
    }
    return taken;
}

void TerminalMachine::beep() {
    if (!terminal_ours()) return;
    const OutputGuard guard;
    ::beep();
}

void TerminalMachine::show_pointer(bool) {
    // The terminal draws its own pointer, or none.
}

}  // namespace stundenring::terminal
