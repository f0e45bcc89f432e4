#!/usr/bin/env python3
"""The real program end to end in a private tmux server: cells and colours, restoring, sizes.

Usage: tmux_e2e.py PROGRAM CASE, where CASE is one of the names in CASES. The program always
runs without the right to set the clock.
"""

import datetime
import os
import pty
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_program import (DROP_CLOCK_RIGHT, NO_SYSTEM_BUS, Failure, OwnClock,  # noqa: E402
                          children, expect, silent_x11_listener, start_xvfb, wait_for,
                          without_clock_right)

# For the sanitizer build: a leak of curses itself that the program cannot free.
LEAK_OPTIONS = "suppressions={}:print_suppressions=0".format(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp"))

# The overview's places in index order: label, hours from the local clock (taken as MEZ).
CITIES = [
    ("New York", 18), ("Bermudas", 19), ("Rio de Janairo", 20), ("Azoren", 22),
    ("London", -1), ("Berlin", 0), ("Dakar", -1), ("Istanbul", 1), ("Helsinki", 1),
    ("Moskau", 2), ("Johannesburg", 1), ("Nairobi", 2), ("Teheran", 3), ("Bankog", 6),
    ("Peking", 7), ("Tokio", 8), ("Sydney", 10), ("Samoa", 12), ("Honolulu", 13),
    ("San Francisco", 15), ("Anchorage", 14), ("Denver", 16),
]
assert len(CITIES) == 22

NOTE = "Terminal auf 80x24 vergrößern / resize terminal to 80x24"
NO_MACHINE = ("stundenring: Laufzeitfehler 61: weder grafische Anzeige noch Terminal gefunden / "
              "runtime error 61: found neither a graphical display nor a terminal\n")
CYAN, RED, GREY, DARK_GREY, BLACK = 3, 4, 7, 8, 0


def curses_colour(ega):
    """The terminal colour the program uses for an EGA colour."""
    return ((ega & 1) << 2) | (ega & 2) | ((ega & 4) >> 2) | (ega & 8)


# --- Reading the screen ---------------------------------------------------------------------

def apply_sgr(parameters, fg, bg):
    codes = [int(p) if p else 0 for p in re.split("[;:]", parameters)]
    k = 0
    while k < len(codes):
        code = codes[k]
        if code == 0:
            fg = bg = None
        elif 30 <= code <= 37:
            fg = code - 30
        elif 90 <= code <= 97:
            fg = code - 90 + 8
        elif code == 39:
            fg = None
        elif 40 <= code <= 47:
            bg = code - 40
        elif 100 <= code <= 107:
            bg = code - 100 + 8
        elif code == 49:
            bg = None
        elif code in (38, 48) and k + 1 < len(codes):
            if codes[k + 1] == 5 and k + 2 < len(codes):
                value, k = codes[k + 2], k + 2
            else:
                value, k = ("rgb",), k + 4
            if code == 38:
                fg = value
            else:
                bg = value
        k += 1
    return fg, bg


def parse_screen(captured, columns, rows):
    """capture-pane -p -e output as rows of (character, foreground, background) cells."""
    fg = bg = None
    grid = []
    for line in captured.split("\n")[:rows]:
        cells = []
        i = 0
        while i < len(line):
            if line.startswith("\x1b[", i):
                end = line.index("m", i)
                fg, bg = apply_sgr(line[i + 2:end], fg, bg)
                i = end + 1
                continue
            cells.append((line[i], fg, bg))
            i += 1
        # tmux leaves out trailing blanks; their colours are unknown.
        cells += [(" ", None, None)] * (columns - len(cells))
        grid.append(cells[:columns])
    grid += [[(" ", None, None)] * columns for _ in range(rows - len(grid))]
    return grid


def text(grid, column, row, length):
    """Characters from (column, row), both from 1."""
    return "".join(c for c, _, _ in grid[row - 1][column - 1:column - 1 + length])


def colours(grid, column, row, length):
    """The set of (foreground, background) of the non-blank cells in the range."""
    return {(fg, bg) for c, fg, bg in grid[row - 1][column - 1:column - 1 + length] if c != " "}


def show(grid):
    return "\n".join("|" + "".join(c for c, _, _ in row) + "|" for row in grid)


# --- The tmux server ------------------------------------------------------------------------

class Tmux:
    """A tmux server of its own on a socket in the test's directory."""

    def __init__(self, directory):
        self.directory = directory
        self.socket = os.path.join(directory, "tmux.sock")

    def run(self, *arguments, check=True):
        # Also from inside a developer's own tmux: this server is another one.
        # No display either: on a desktop the program would open a window instead.
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("TMUX", "DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run(["tmux", "-u", "-S", self.socket, "-f", "/dev/null", *arguments],
                                capture_output=True, text=True, check=False, timeout=20,
                                stdin=subprocess.DEVNULL, env=environment)
        if check and result.returncode != 0:
            raise Failure(f"tmux {' '.join(arguments)}: {result.stderr.strip()}")
        return result.stdout

    def start_program(self, program, columns=80, rows=25, environment=None,
                      shell_survives_hangup=False, arguments=(), system_bus=NO_SYSTEM_BUS):
        """Runs the program under a shell in the pane that notes the tty modes before and after,
        then the exit status, so a test that sees the status sees the notes; the pane stays open
        afterwards."""
        d = shlex.quote(self.directory)
        variables = {"TERM": "xterm-256color", "LC_ALL": "C", "LSAN_OPTIONS": LEAK_OPTIONS}
        variables.update(environment or {})
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in variables.items())
        command = " ".join(shlex.quote(a)
                           for a in without_clock_right(system_bus) + [program, *arguments])
        # A shell that outlives the hang-up can note the exit status; the program then learns
        # of the hang-up from the terminal alone, as no SIGHUP reaches it.
        trap = "trap 'echo hangup > shell' HUP" if shell_survives_hangup else ""
        notes = "" if shell_survives_hangup else "stty -g > after\nstty -a > modes"
        after = "exit 0" if shell_survives_hangup else "exec sleep 120"
        script = f"""cd {d}
ulimit -c 0
stty -g > before
{trap}
(env {assignments} {command} 2> stderr)
status=$?
{notes}
echo $status > status.new && mv status.new status
{after}
"""
        path = os.path.join(self.directory, "run.sh")
        with open(path, "w") as f:
            f.write(script)
        self.run("new-session", "-d", "-s", "e2e", "-x", str(columns), "-y", str(rows),
                 "sh " + shlex.quote(path))

    def screen(self, columns, rows):
        return parse_screen(self.run("capture-pane", "-p", "-e", "-t", "e2e"), columns, rows)

    def keys(self, *keys):
        self.run("send-keys", "-t", "e2e", *keys)

    def literal(self, characters):
        self.run("send-keys", "-t", "e2e", "-l", "--", characters)

    def hex_bytes(self, data):
        self.run("send-keys", "-t", "e2e", "-H", *(f"{b:02x}" for b in data))

    def paste(self, data):
        """Writes the bytes to the pane at once, as a terminal's paste does."""
        path = os.path.join(self.directory, "paste.txt")
        with open(path, "wb") as f:
            f.write(data)
        self.run("load-buffer", "-b", "paste", path)
        self.run("paste-buffer", "-b", "paste", "-t", "e2e")

    def flag(self, name):
        return self.run("display-message", "-p", "-t", "e2e", "#{" + name + "}").strip()

    def program_pid(self):
        """The program: the child of the pane's shell (setpriv execs it)."""
        found = children(int(self.flag("pane_pid")))
        return found[0] if found else None

    def file(self, name):
        path = os.path.join(self.directory, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def kill(self):
        self.run("kill-server", check=False)


# --- What the overview must show ------------------------------------------------------------

def city_row(index, clock):
    label, offset = CITIES[index]
    return f"{label.ljust(20, '.')}{(clock.hour + offset) % 24:>3}.{clock.minute:02d}"


def city_cell(index):
    """Column and row of a city's row: two blocks of eleven from row 7."""
    return (1 if index < 11 else 45), 7 + index % 11


def check_overview(grid, start):
    """Every cell of the 80x25 overview, for the clock read at `start` (or a minute later, in
    case the minute turned while the rows were printed)."""
    clocks = [start, start + datetime.timedelta(minutes=1)]
    expected = [[" "] * 80 for _ in range(25)]

    def put(column, row, s):
        expected[row - 1][column - 1:column - 1 + len(s)] = list(s)

    put(2, 1, "STUNDENRING")
    put(57, 1, start.strftime("%d.%m.%Y"))
    put(2, 2, "-" * 76)
    put(2, 22, "-" * 76)
    put(62, 23, "Menue?=LEERTASTE")
    for index in range(22):
        column, row = city_cell(index)
        shown = text(grid, column, row, 26)
        rows = [city_row(index, clock) for clock in clocks]
        expect(shown in rows, f"city row {index} at {column},{row}: {shown!r}, wanted {rows[0]!r}")
        put(column, row, shown)

    time_shown = text(grid, 70, 1, 8)
    expect(re.fullmatch(r"\d\d:\d\d:\d\d", time_shown), f"header time {time_shown!r}")
    expect(any(time_shown[:5] == c.strftime("%H:%M") for c in clocks),
           f"header time {time_shown!r} for {start:%H:%M}")
    put(70, 1, time_shown)
    for row in range(1, 26):
        expect(text(grid, 1, row, 80) == "".join(expected[row - 1]),
               f"row {row}: {text(grid, 1, row, 80)!r}\nwanted  {''.join(expected[row - 1])!r}")

    def expect_colour(column, row, length, ega, what):
        found = colours(grid, column, row, length)
        want = {(curses_colour(ega), curses_colour(BLACK))}
        expect(found == want, f"{what}: colours {found}, wanted {want}")

    expect_colour(2, 1, 11, CYAN, "title")
    expect_colour(57, 1, 10, CYAN, "date")
    expect_colour(70, 1, 8, CYAN, "time")
    expect_colour(2, 2, 76, CYAN, "upper rule")
    expect_colour(2, 22, 76, CYAN, "lower rule")
    expect_colour(62, 23, 16, RED, "hint")
    for index in range(22):
        column, row = city_cell(index)
        expect_colour(column, row, 26, GREY if row % 2 else DARK_GREY, f"city row {index}")


def screen_part(grid, left, top):
    """The 80x25 screen whose top left cell stands at (left, top), from 0, in a larger grid."""
    return [row[left:left + 80] for row in grid[top:top + 25]]


def overview_complete(tmux, columns=80, rows=25):
    """The 80x25 overview, taken from the middle of a larger terminal."""
    left, top = max(0, (columns - 80) // 2), max(0, (rows - 25) // 2)

    def ready():
        grid = screen_part(tmux.screen(columns, rows), left, top)
        grid += [[(" ", None, None)] * 80 for _ in range(25 - len(grid))]
        column, row = city_cell(21)
        return grid if text(grid, column, row, 6) == "Denver" and "STUNDENRING" in text(
            grid, 1, 1, 20) else None
    return wait_for("all 22 city rows", ready, 30)


def expect_overview(tmux, start, columns=80, rows=25, context=""):
    """The overview once all its rows show, checked cell for cell; the grid is shown on failure."""
    grid = overview_complete(tmux, columns, rows)
    try:
        check_overview(grid, start)
    except Failure as failure:
        raise Failure(f"{context}{failure}\n{show(grid)}")
    return grid


def wait_for_status(tmux):
    return int(wait_for("the program's exit status", lambda: tmux.file("status"), 15))


# --- The cases ------------------------------------------------------------------------------

def case_overview(tmux, program):
    clock = OwnClock()
    tmux.start_program(program, 80, 25, environment=clock.environment())
    expect_overview(tmux, clock.start)
    expect(tmux.file("status") is None, "the program still runs")


def restores_after(tmux, program, signal_number):
    """Sends the signal to the running program; the pane's tty must be as it was before."""
    tmux.start_program(program, 80, 25)
    wait_for("the header", lambda: "STUNDENRING" in text(tmux.screen(80, 25), 1, 1, 20), 20)
    running = {name: tmux.flag(name) for name in
               ("alternate_on", "cursor_flag", "mouse_any_flag", "keypad_cursor_flag")}
    expect(running == {"alternate_on": "1", "cursor_flag": "0", "mouse_any_flag": "1",
                       "keypad_cursor_flag": "1"}, f"modes while running: {running}")
    pid = wait_for("the program's process", tmux.program_pid, 5)
    os.kill(pid, signal_number)
    status = wait_for_status(tmux)
    after = {name: tmux.flag(name) for name in running}
    expect(after == {"alternate_on": "0", "cursor_flag": "1", "mouse_any_flag": "0",
                     "keypad_cursor_flag": "0"}, f"modes after signal {signal_number}: {after}")
    expect(tmux.file("before") == tmux.file("after"), "tty modes differ from before the start")
    modes = tmux.file("modes")
    expect(re.search(r"(^|\s)icanon(\s|$)", modes) and re.search(r"(^|\s)echo(\s|$)", modes),
           f"cooked mode after signal {signal_number}: {modes}")
    return status


def case_sigterm(tmux, program):
    status = restores_after(tmux, program, signal.SIGTERM)
    expect(status == 128 + signal.SIGTERM, f"exit status {status}")
    expect(tmux.file("stderr") == "", f"stderr: {tmux.file('stderr')!r}")


def case_crash(tmux, program):
    status = restores_after(tmux, program, signal.SIGSEGV)
    # Killed by the signal, or aborted by the sanitizer's report of it in that build.
    expect(status in (128 + signal.SIGSEGV, 128 + signal.SIGABRT), f"exit status {status}")


def case_small_terminal(tmux, program):
    clock = OwnClock()
    tmux.start_program(program, 60, 20, environment=clock.environment())

    def small_overview():
        grid = tmux.screen(60, 20)
        return grid if "STUNDENRING" in text(grid, 1, 1, 20) else None
    grid = wait_for("the header in 60x20", small_overview, 20)
    expect(text(grid, 1, 20, 60) == NOTE.ljust(60), f"note row: {text(grid, 1, 20, 60)!r}")
    expect(colours(grid, 1, 20, 60) == {(curses_colour(BLACK), curses_colour(GREY))},
           f"note colours {colours(grid, 1, 20, 60)}")
    expect(text(grid, 1, 2, 60) == " " + "-" * 59,
           f"rule cut at the edge: {text(grid, 1, 2, 60)!r}")
    time.sleep(1)
    expect(tmux.file("status") is None, "the program still runs in 60x20")

    tmux.run("resize-window", "-t", "e2e", "-x", "80", "-y", "25")
    expect_overview(tmux, clock.start, context="after the resize to 80x25: ")
    os.kill(wait_for("the program's process", tmux.program_pid, 5), signal.SIGTERM)
    expect(wait_for_status(tmux) == 128 + signal.SIGTERM, "exit status after SIGTERM")


def case_no_terminal(tmux, program):
    result = subprocess.run(DROP_CLOCK_RIGHT + [program], stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=20)
    expect(result.returncode == 61, f"exit status without a terminal: {result.returncode}")
    expect(result.stderr == NO_MACHINE, f"message without a terminal: {result.stderr!r}")
    expect(result.stdout == "", f"output without a terminal: {result.stdout!r}")

    # A terminal curses does not know: the same error, told once, and the tty as it was.
    tmux.start_program(program, 80, 25, environment={"TERM": "stundenring-unknown"})
    expect(wait_for_status(tmux) == 61, "exit status for an unknown terminal")
    message = tmux.file("stderr")
    expect(message.count("\n") == 1 and message.startswith(
        "stundenring: Laufzeitfehler 61: Terminal nicht nutzbar (TERM=stundenring-unknown)") and
        "runtime error 61" in message, f"message for an unknown terminal: {message!r}")
    expect(tmux.file("before") == tmux.file("after"), "tty modes changed")
    expect(tmux.flag("alternate_on") == "0", "alternate screen left on")


def case_unfit_terminal(tmux, program):
    """Terminals that cannot show the program are refused at once, as an unknown one is: no
    cursor addressing (dumb), or neither colours nor reverse video (vt52). Without colours but
    with reverse video (vt100) the program runs."""
    for term in ("dumb", "vt52"):
        with tempfile.TemporaryDirectory(prefix="stundenring-term-") as directory:
            own = Tmux(directory)
            try:
                own.start_program(program, 80, 25, environment={"TERM": term})
                status = wait_for_status(own)
                expect(status == 61, f"exit status {status} for TERM={term}")
                message = own.file("stderr")
                expect(message.count("\n") == 1 and "Laufzeitfehler 61" in message and
                       f"TERM={term})" in message, f"message for TERM={term}: {message!r}")
                expect(own.file("before") == own.file("after"), f"tty modes changed by {term}")
            finally:
                own.kill()
    tmux.start_program(program, 80, 25, environment={"TERM": "vt100"})
    wait_for("the header on a vt100", lambda: "STUNDENRING" in text(tmux.screen(80, 25), 1, 1, 20),
             20)
    expect(tmux.file("status") is None, "the program ended on a vt100")


def case_terminal_80x24(tmux, program):
    """The usual size of xterm and SSH: the screens print on rows 1 to 23, so no note."""
    clock = OwnClock()
    tmux.start_program(program, 80, 24, environment=clock.environment())
    expect_overview(tmux, clock.start, 80, 24)
    whole = tmux.screen(80, 24)
    expect(all(NOTE not in text(whole, 1, row, 80) for row in range(1, 25)),
           f"a note at 80x24:\n{show(whole)}")


def check_centred(tmux, columns, rows, start):
    """The overview in the middle of the terminal, the rest in the terminal's own colours."""
    left, top = (columns - 80) // 2, (rows - 25) // 2
    expect_overview(tmux, start, columns, rows)
    whole = tmux.screen(columns, rows)
    for row in range(rows):
        # tmux leaves out the blanks that end a row, whatever their colours.
        given = [column for column in range(columns) if whole[row][column] != (" ", None, None)]
        for column in range(columns):
            c, _, bg = whole[row][column]
            if top <= row < top + 25 and left <= column < left + 80:
                expect(bg == curses_colour(BLACK) or column > max(given, default=-1),
                       f"cell {column},{row} of the screen on {bg}")
            else:
                expect(c == " " and bg is None, f"cell {column},{row} around the screen: "
                       f"{c!r} on {bg}\n{show(whole)}")


def case_terminal_132x43(tmux, program):
    clock = OwnClock()
    tmux.start_program(program, 132, 43, environment=clock.environment())
    check_centred(tmux, 132, 43, clock.start)


def case_size_from_terminal(tmux, program):
    """LINES and COLUMNS left from another terminal: the size is the terminal's own."""
    clock = OwnClock()
    tmux.start_program(program, 80, 25,
                       environment={**clock.environment(), "LINES": "60", "COLUMNS": "200"})
    check_centred(tmux, 80, 25, clock.start)


def modes(tmux):
    return {name: tmux.flag(name) for name in
            ("alternate_on", "cursor_flag", "mouse_any_flag", "keypad_cursor_flag")}


RUNNING = {"alternate_on": "1", "cursor_flag": "0", "mouse_any_flag": "1",
           "keypad_cursor_flag": "1"}
GIVEN_BACK = {"alternate_on": "0", "cursor_flag": "1", "mouse_any_flag": "0",
              "keypad_cursor_flag": "0"}


def start_from_shell(tmux, program, environment=None, wait_for_overview=True, wrapped=False,
                     background=False):
    """The program started as a job of an interactive shell with job control, or with
    `wrapped` under sh -c as launchers, make and faketime run it, or with `background` as a
    job in the background, on a clock of its own, left in tmux.clock; the time the overview
    was started at."""
    tmux.run("new-session", "-d", "-s", "e2e", "-x", "80", "-y", "25",
             "env PS1='prompt$ ' TERM=xterm-256color bash --norc --noprofile -i")
    command = " ".join(shlex.quote(a) for a in DROP_CLOCK_RIGHT + [program])
    tmux.run("send-keys", "-t", "e2e", f"cd {shlex.quote(tmux.directory)}; stty -g > before",
             "Enter")
    wait_for("the shell", lambda: tmux.file("before"), 10)
    tmux.clock = OwnClock()
    environment = {**tmux.clock.environment(), **(environment or {})}
    assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in environment.items())
    line = f"env LC_ALL=C LSAN_OPTIONS={LEAK_OPTIONS} {assignments} {command} 2> stderr"
    if wrapped:
        line = "sh -c " + shlex.quote(line + "; echo EXIT=$?")
    tmux.run("send-keys", "-t", "e2e", line + (" &" if background else ""), "Enter")
    if not wait_for_overview:
        return tmux.clock.start
    overview_complete(tmux)
    expect(modes(tmux) == RUNNING, f"modes while running: {modes(tmux)}")
    return tmux.clock.start


def program_in_pane(tmux):
    return wait_for("the program's process", tmux.program_pid, 5)


def descendants(pid):
    found = []
    for child in children(pid):
        found += [child, *descendants(child)]
    return found


def program_below_shell(tmux, program):
    """The program's process, also under a wrapper."""
    def find():
        for pid in descendants(int(tmux.flag("pane_pid"))):
            try:
                if os.path.samefile(f"/proc/{pid}/exe", program):
                    return pid
            except OSError:
                pass
        return None
    return wait_for("the program's process", find, 5)


def process_state(pid):
    """The process's state letter and the CPU time it has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return fields[0], int(fields[11]) + int(fields[12])


def stop_then_fg(tmux, stop, start, size=(80, 25), attempt=0, shows=None):
    """Stops the program with `stop`; the shell must say so, with the terminal as before the
    start; `fg` must bring back the whole overview, or the screen that `shows` accepts."""
    stop()
    wait_for("the shell's Stopped", lambda: "Stopped" in tmux.run(
        "capture-pane", "-p", "-t", "e2e"), 10)
    expect(modes(tmux) == GIVEN_BACK, f"modes while stopped: {modes(tmux)}")
    tmux.run("send-keys", "-t", "e2e", f"stty -g > stopped{attempt}; clear", "Enter")
    wait_for("the tty modes while stopped", lambda: tmux.file(f"stopped{attempt}"), 10)
    expect(tmux.file(f"stopped{attempt}") == tmux.file("before"),
           "tty modes while stopped differ from before the start")
    if size != (80, 25):
        tmux.run("resize-window", "-t", "e2e", "-x", str(size[0]), "-y", str(size[1]))
        time.sleep(0.3)
    tmux.run("send-keys", "-t", "e2e", "fg", "Enter")
    if shows is None:
        check_centred(tmux, size[0], size[1], start)
    else:
        wait_for("the screen after fg", lambda: shows(tmux.screen(80, 25)), 10)
    expect(modes(tmux) == RUNNING, f"modes after fg: {modes(tmux)}")
    expect(tmux.program_pid() is not None, "the program ended")


def end_by_sigterm(tmux, pid=None, wrapped=False):
    os.kill(pid or program_in_pane(tmux), signal.SIGTERM)
    if wrapped:
        wait_for("the wrapper's EXIT", lambda: f"EXIT={128 + signal.SIGTERM}" in tmux.run(
            "capture-pane", "-p", "-t", "e2e"), 10)
    else:
        wait_for("the program to end", lambda: tmux.program_pid() is None, 10)
        tmux.run("send-keys", "-t", "e2e", "echo $? > status", "Enter")
        expect(wait_for_status(tmux) == 128 + signal.SIGTERM, "exit status after SIGTERM")
    expect(modes(tmux) == GIVEN_BACK, f"modes after the end: {modes(tmux)}")


def case_suspend(tmux, program):
    """Ctrl+Z, twice, and `fg` each time; Ctrl+C stays the program's break."""
    start = start_from_shell(tmux, program)
    for attempt in range(2):
        stop_then_fg(tmux, lambda: tmux.run("send-keys", "-t", "e2e", "C-z"), start,
                     attempt=attempt)
    tmux.run("send-keys", "-t", "e2e", "C-c")
    time.sleep(0.5)
    expect(tmux.program_pid() is not None, "Ctrl+C ended the program")
    end_by_sigterm(tmux)


def case_stop_and_continue(tmux, program):
    """kill -TSTP stops as Ctrl+Z does; a resize while stopped shows after `fg` in the new
    size. A SIGCONT without a stop changes nothing."""
    start = start_from_shell(tmux, program)
    pid = program_in_pane(tmux)
    os.kill(pid, signal.SIGCONT)
    check_overview(overview_complete(tmux), start)
    stop_then_fg(tmux, lambda: os.kill(pid, signal.SIGTSTP), start, size=(100, 31))
    end_by_sigterm(tmux)


def case_stop_by_terminal_signals(tmux, program):
    """SIGTTIN and SIGTTOU from outside stop the program as SIGTSTP does: the terminal given
    back before the stop, taken again after `fg`."""
    start = start_from_shell(tmux, program)
    pid = program_in_pane(tmux)
    for attempt, signal_number in enumerate((signal.SIGTTIN, signal.SIGTTOU)):
        stop_then_fg(tmux, lambda: os.kill(pid, signal_number), start, attempt=attempt)
    end_by_sigterm(tmux)


# --- Stops and continues, round after round -----------------------------------------------

ROUNDS = 4
# CPU time the program may use in the background, in clock ticks over BACKGROUND_S: one
# spinning on the terminal takes about a hundred ticks a second.
BACKGROUND_S = 3
BACKGROUND_TICKS_LIMIT = 10


def pane_text(tmux):
    return tmux.run("capture-pane", "-p", "-t", "e2e")


def wait_for_shell_stopped(tmux):
    wait_for("the shell's Stopped", lambda: "Stopped" in pane_text(tmux), 10)


def shell_modes_as_before(tmux, name):
    """At the shell's prompt: the terminal given back, its modes as before the start."""
    expect(modes(tmux) == GIVEN_BACK, f"modes at the shell's prompt: {modes(tmux)}")
    tmux.keys(f"stty -g > {name}; clear", "Enter")
    wait_for(f"the tty modes ({name})", lambda: tmux.file(name), 10)
    expect(tmux.file(name) == tmux.file("before"), f"tty modes ({name}) differ from before")


def quiet_in_background(tmux, pid):
    """Continued in the background: running, not touching the terminal, using no CPU."""
    time.sleep(0.5)
    _, ticks_before = process_state(pid)
    time.sleep(BACKGROUND_S)
    state, ticks_after = process_state(pid)
    ticks = ticks_after - ticks_before
    print(f"CPU in the background: {ticks} ticks of 1/{os.sysconf('SC_CLK_TCK')} s "
          f"over {BACKGROUND_S} s, state {state}")
    expect(state != "T", "the program stopped in the background")
    expect(ticks <= BACKGROUND_TICKS_LIMIT, f"{ticks} ticks of CPU in the background")
    expect(modes(tmux) == GIVEN_BACK, f"modes in the background: {modes(tmux)}")
    expect("STUNDENRING" not in pane_text(tmux), "the program draws in the background")


def back_in_foreground(tmux, bring):
    """After `bring`, the whole overview in the foreground again; rows left from before a
    minute that turned meanwhile come to it one a pass, as they do on the PC."""
    start = tmux.clock.now()
    bring()
    deadline = time.monotonic() + 10
    while True:
        try:
            check_centred(tmux, 80, 25, start)
            break
        except Failure:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.5)
    expect(modes(tmux) == RUNNING, f"modes in the foreground again: {modes(tmux)}")


def fg(tmux):
    tmux.keys("fg", "Enter")


def round_ctrl_z_fg(tmux, pid, wrapped, attempt):
    tmux.keys("C-z")
    wait_for_shell_stopped(tmux)
    shell_modes_as_before(tmux, f"stopped{attempt}")
    back_in_foreground(tmux, lambda: fg(tmux))


def round_ctrl_z_twice_fg(tmux, pid, wrapped, attempt):
    """Ctrl+Z twice before the program reads either: one stop."""
    tmux.hex_bytes(b"\x1a\x1a")
    wait_for_shell_stopped(tmux)
    shell_modes_as_before(tmux, f"stopped{attempt}")
    back_in_foreground(tmux, lambda: fg(tmux))
    time.sleep(1)
    expect(process_state(pid)[0] != "T" and modes(tmux) == RUNNING, "stopped again after fg")


def round_ctrl_z_bg_fg(tmux, pid, wrapped, attempt):
    tmux.keys("C-z")
    wait_for_shell_stopped(tmux)
    tmux.keys("clear; bg", "Enter")
    wait_for("the shell's bg", lambda: "&" in pane_text(tmux), 10)
    quiet_in_background(tmux, pid)
    shell_modes_as_before(tmux, f"background{attempt}")
    back_in_foreground(tmux, lambda: fg(tmux))


def round_tstp_cont(tmux, pid, wrapped, attempt):
    os.kill(pid, signal.SIGTSTP)
    wait_for("the program's stop", lambda: process_state(pid)[0] == "T", 10)
    if wrapped:
        # The wrapper keeps the terminal, and waits: no shell says anything; SIGCONT finds the
        # program in the foreground.
        wait_for("the terminal given back", lambda: modes(tmux) == GIVEN_BACK, 10)
        tty = tmux.flag("pane_tty")
        stopped = subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True,
                                 check=True).stdout
        expect(stopped == tmux.file("before"), "tty modes while stopped differ from before")
        back_in_foreground(tmux, lambda: os.kill(pid, signal.SIGCONT))
    else:
        # The shell has the terminal; SIGCONT continues the job in the background, and fg
        # then hands it the terminal without a signal.
        wait_for_shell_stopped(tmux)
        shell_modes_as_before(tmux, f"stopped{attempt}")
        os.kill(pid, signal.SIGCONT)
        quiet_in_background(tmux, pid)
        back_in_foreground(tmux, lambda: fg(tmux))


def stop_rounds(round_of, wrapped):
    """ROUNDS stops and continues of the program, each its way back to the foreground, and the
    end by SIGTERM."""
    def case(tmux, program):
        start_from_shell(tmux, program, wrapped=wrapped)
        pid = program_below_shell(tmux, program)
        for attempt in range(ROUNDS):
            try:
                round_of(tmux, pid, wrapped, attempt)
            except Failure as failure:
                state = process_state(pid)[0] if os.path.exists(f"/proc/{pid}") else "gone"
                raise Failure(f"round {attempt}, program {state}: {failure}\n{pane_text(tmux)}")
        end_by_sigterm(tmux, pid, wrapped)
    return case


def case_started_in_background(tmux, program):
    """Started as a job in the background, the program stops before it touches the terminal,
    as terminal programs do; fg brings the overview."""
    start_from_shell(tmux, program, wait_for_overview=False, background=True)
    pid = program_below_shell(tmux, program)
    # The shell tells of the stop at its next prompt, so the Enter waits for the stop: a slow
    # start (under the sanitizers, with the clock's library) would otherwise come after it.
    wait_for("the program stopped in the background", lambda: process_state(pid)[0] == "T", 20)
    tmux.keys("", "Enter")
    wait_for_shell_stopped(tmux)
    shell_modes_as_before(tmux, "stopped")
    back_in_foreground(tmux, lambda: fg(tmux))
    end_by_sigterm(tmux, pid)


def case_terminal_forced(tmux, program):
    """--terminal shows the overview in the terminal although a live X display is named, and
    opens no window there."""
    server, display = start_xvfb((640, 480))
    try:
        clock = OwnClock()
        tmux.start_program(program, 80, 25, environment={**clock.environment(), "DISPLAY": display},
                           arguments=["--terminal"])
        expect_overview(tmux, clock.start)
        windows = subprocess.run(["xdotool", "search", "--name", "STUNDENRING"],
                                 env=dict(os.environ, DISPLAY=display), capture_output=True,
                                 text=True, timeout=20).stdout
        expect(windows == "", f"a window opened on {display}: {windows!r}")
        os.kill(wait_for("the program's process", tmux.program_pid, 5), signal.SIGTERM)
        expect(wait_for_status(tmux) == 128 + signal.SIGTERM, "exit status after SIGTERM")
    finally:
        server.kill()
        server.wait()


def copy_with_module(tmux, program, change):
    """A copy of the program in a folder of its own, beside its window module as `change`
    makes it of the real one's bytes; the copy's path."""
    folder = os.path.join(tmux.directory, "program")
    os.mkdir(folder)
    shutil.copy(program, folder)
    with open(os.path.join(os.path.dirname(program), "stundenring-window.so"), "rb") as f:
        module = f.read()
    with open(os.path.join(folder, "stundenring-window.so"), "wb") as f:
        f.write(change(module))
    return os.path.join(folder, os.path.basename(program))


def case_damaged_window_module(tmux, program):
    """With a live X display named, a truncated window module beside the program is refused
    before it is loaded, and the program runs in the terminal as without a module."""
    server, display = start_xvfb((640, 480))
    try:
        copy = copy_with_module(tmux, program, lambda module: module[:len(module) // 2])
        clock = OwnClock()
        tmux.start_program(copy, 80, 25, environment={**clock.environment(), "DISPLAY": display})
        expect_overview(tmux, clock.start)
        os.kill(wait_for("the program's process", tmux.program_pid, 5), signal.SIGTERM)
        expect(wait_for_status(tmux) == 128 + signal.SIGTERM, "exit status after SIGTERM")
        expect(tmux.file("stderr") == "", f"stderr: {tmux.file('stderr')!r}")
    finally:
        server.kill()
        server.wait()

def case_silent_display(tmux, program):
    """A display that takes the connection and never answers: after a short wait the program
    runs in the terminal, and says why in one line."""
    listener, display = silent_x11_listener()
    try:
        clock = OwnClock()
        tmux.start_program(program, 80, 25, environment={**clock.environment(), "DISPLAY": display})
        expect_overview(tmux, clock.start)
        os.kill(wait_for("the program's process", tmux.program_pid, 5), signal.SIGTERM)
        expect(wait_for_status(tmux) == 128 + signal.SIGTERM, "exit status after SIGTERM")
        said = f"DISPLAY={display}"
        expect(tmux.file("stderr") ==
               f"stundenring: die grafische Anzeige {said} antwortet nicht: läuft im Terminal / "
               f"the graphical display {said} does not answer: running in the terminal\n",
               f"stderr: {tmux.file('stderr')!r}")
    finally:
        listener.close()


def case_window_library_missing(tmux, program):
    """A display that answers, but the window's library is not there: the terminal takes over
    and names the library; without a terminal, runtime error 61 names it."""
    server, display = start_xvfb((640, 480))
    try:
        # The module needs a version of SDL that no system has.
        needed = b"libSDL2-2.0.so.0\0"

        def unheard_of_sdl(module):
            expect(needed in module, "the module does not need libSDL2-2.0.so.0")
            return module.replace(needed, b"libSDL2-2.0.so.9\0")
        copy = copy_with_module(tmux, program, unheard_of_sdl)
        missing = "graphical display found, but its library libsdl2-2.0-0 is not installed"
        clock = OwnClock()
        tmux.start_program(copy, 80, 25, environment={**clock.environment(), "DISPLAY": display})
        expect_overview(tmux, clock.start)
        os.kill(wait_for("the program's process", tmux.program_pid, 5), signal.SIGTERM)
        expect(wait_for_status(tmux) == 128 + signal.SIGTERM, "exit status after SIGTERM")
        expect(tmux.file("stderr") ==
               "stundenring: grafische Anzeige gefunden, aber ihre Bibliothek libsdl2-2.0-0 ist "
               f"nicht installiert: läuft im Terminal / {missing}: running in the terminal\n",
               f"stderr: {tmux.file('stderr')!r}")
        result = subprocess.run(DROP_CLOCK_RIGHT + [copy], stdin=subprocess.DEVNULL,
                                env=dict(os.environ, DISPLAY=display), capture_output=True,
                                text=True, timeout=20)
        expect((result.returncode, result.stderr) ==
               (61, f"stundenring: Laufzeitfehler 61: Fenster nicht nutzbar ({missing}) / "
                    f"runtime error 61: cannot use the window ({missing})\n"),
               f"without a terminal: status {result.returncode}, stderr {result.stderr!r}")
    finally:
        server.kill()
        server.wait()


def case_output_no_terminal(tmux, program):
    """Standard input a terminal, standard output a pipe (| tee log): the message says so."""
    master, slave = pty.openpty()
    try:
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
        result = subprocess.run(DROP_CLOCK_RIGHT + [program], stdin=slave, capture_output=True,
                                text=True, env=environment, timeout=20)
    finally:
        os.close(master)
        os.close(slave)
    why = "standard output is no terminal"
    expect((result.returncode, result.stderr) ==
           (61, f"stundenring: Laufzeitfehler 61: Terminal nicht nutzbar ({why}) / runtime "
                f"error 61: cannot use the terminal ({why})\n"),
           f"status {result.returncode}, stderr {result.stderr!r}")


# --- Input: sequences, pastes and bad bytes, exactly as terminals send them ------------------

HINT_LIVE, HINT_MENU = "Menue?=LEERTASTE", "Bitte auswählen!"
DATE_PROMPT = "NEUES DATUM >>>"

# Sent in the menu, where none may act: each stands whole for a key without a character, a
# terminal's reply or a mouse report, and its bytes hold digits and blanks the menu would take.
MENU_IGNORES = [
    b"\x1b[11~", b"\x1b[12~", b"\x1b[13~", b"\x1b[14~",  # PuTTY's and rxvt's F1-F4
    b"\x1b[?62;1c",                                      # device attributes
    b"\x1b[24;1R",                                       # cursor position
    b"\x1b[27;5;49~",                                    # xterm's modifyOtherKeys Ctrl+1
    b"\x1b[32;12;3M",                                    # urxvt mouse report
    b"\x1b[M 12", b"\x1b[M#12",                          # X10 mouse press and release
    b"\x1b[<0;2;3M", b"\x1b[<0;2;3m",                    # SGR mouse press and release
    b"\x1b1", b"\x1b2", b"\x1b3", b"\x1b0",              # Alt+digits
    b"\x1b]11;rgb:0000/0000/0000\x07",                    # a colour reply
]


def hint(tmux):
    return text(tmux.screen(80, 25), 62, 23, 16)


def wait_for_hint(tmux, wanted, timeout_s=20):
    wait_for(f"the hint {wanted!r} (last {hint(tmux)!r})", lambda: hint(tmux) == wanted, timeout_s)


def open_date_prompt(tmux):
    """From the overview through the menu to the date prompt."""
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("3")
    wait_for("the date prompt", lambda: DATE_PROMPT in text(tmux.screen(80, 25), 1, 14, 80), 20)


def start_in_date_prompt(tmux, program):
    tmux.start_program(program, 80, 25)
    wait_for_hint(tmux, HINT_LIVE)
    open_date_prompt(tmux)


def date_line(tmux):
    """What the date line shows from column 56 of row 14 on, over the rows it wraps to."""
    g = tmux.screen(80, 25)
    line, row = text(g, 56, 14, 25), 15
    while not line.endswith(" ") and row < 19:  # a full row: the line goes on below
        line, row = line + text(g, 1, row, 80), row + 1
    return line.rstrip()


def case_menu_ignores_sequences(tmux, program):
    tmux.start_program(program, 80, 25)
    wait_for_hint(tmux, HINT_LIVE)
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    for sequence in MENU_IGNORES:
        tmux.hex_bytes(sequence)
        time.sleep(0.3)
        expect(tmux.file("status") is None, f"{sequence!r} ended the program")
        expect(hint(tmux) == HINT_MENU, f"{sequence!r} left the menu: {hint(tmux)!r}")
    tmux.literal("1")  # and the menu still answers its keys
    wait_for_hint(tmux, HINT_LIVE)


def pattern(length):
    return "".join(chr(ord("A") + i % 26) for i in range(length))


def case_prompt_pastes(tmux, program):
    """Pastes arrive whole and in order; the line stops at 255; a Return after it counts."""
    start_in_date_prompt(tmux, program)
    for length in (65, 100, 255, 10_000):
        pasted = pattern(length)
        tmux.paste(pasted.encode())
        wanted = pasted[:255]
        try:
            wait_for(f"the paste of {length}", lambda: date_line(tmux) == wanted, 20)
        except Failure:
            raise Failure(f"paste of {length}: the line is {date_line(tmux)!r}")
        tmux.keys("Escape")
        wait_for("the line emptied", lambda: date_line(tmux) == "", 10)
    tmux.paste(pattern(300).encode() + b"\r")
    wait_for("the time prompt after a long paste and Return",
             lambda: "NEUE UHRZEIT >>" in text(tmux.screen(80, 25), 1, 15, 80), 20)
    tmux.keys("Enter")
    wait_for_hint(tmux, HINT_LIVE)


def sgr_click(column, row):
    return f"\x1b[<0;{column};{row}M\x1b[<0;{column};{row}m".encode()


def x10_click(column, row):
    return b"\x1b[M" + bytes([32, 32 + column, 32 + row]) + b"\x1b[M" + bytes([35, 32 + column, 32 + row])


def case_clicks(tmux, program):
    """A click on the farewell box's button ends the program, as SGR and as X10 reports; a
    click beside it does nothing."""
    for click in (sgr_click, x10_click):
        own = Tmux(os.path.join(tmux.directory, click.__name__))  # a program of its own
        os.mkdir(own.directory)
        try:
            own.start_program(program, 80, 25)
            wait_for_hint(own, HINT_LIVE)
            own.literal(" ")
            wait_for_hint(own, HINT_MENU)
            own.literal("0")

            def button():
                g = own.screen(80, 25)
                rows = [row for row in range(1, 26) if "ENDE" in text(g, 1, row, 80)]
                return (text(g, 1, rows[0], 80).index("ENDE") + 2, rows[0]) if rows else None
            column, row = wait_for("the farewell box", button, 20)
            own.hex_bytes(click(2, 2))
            time.sleep(0.5)
            expect(own.file("status") is None, f"{click.__name__} beside the box ended it")
            own.hex_bytes(click(column, row))
            expect(wait_for_status(own) == 0, f"exit status after the {click.__name__}")
        finally:
            own.kill()


INVALID_UTF8 = [b"\xff\x41", b"\xc3\x41", b"\xe2\x82\x41", b"\xc0\x80\x41",
                b"\xed\xa0\x80\x41", b"\x80\x41"]


def case_invalid_utf8(tmux, program):
    """An invalid byte is dropped alone: the A after it arrives."""
    start_in_date_prompt(tmux, program)
    for sequence in INVALID_UTF8 + [b"\x1b[24;1RA", b"\x1b[M 12A"]:
        tmux.hex_bytes(sequence)
        try:
            wait_for(f"the A after {sequence!r}", lambda: date_line(tmux) == "A", 10)
        except Failure:
            raise Failure(f"{sequence!r} left the line {date_line(tmux)!r}")
        tmux.keys("BSpace")
        wait_for("the line emptied", lambda: date_line(tmux) == "", 10)


def cursor(tmux):
    """Where the pane's cursor stands, column and row from 1, as the screen counts."""
    return (int(tmux.flag("cursor_x")) + 1, int(tmux.flag("cursor_y")) + 1)


def expect_cursor(tmux, wanted, what):
    try:
        wait_for(f"the cursor at {wanted} {what}", lambda: cursor(tmux) == wanted, 10)
    except Failure:
        raise Failure(f"{what}: the cursor stands at {cursor(tmux)}, not at {wanted}")


def case_cursor_follows(tmux, program):
    """The cursor stands where the user's attention is, hidden or not, for braille displays
    and screen readers: the hint, each prompt's edit position after every key, the box's
    button."""
    tmux.start_program(program, 80, 25)
    wait_for_hint(tmux, HINT_LIVE)
    expect_cursor(tmux, (62, 23), "on the overview's hint")
    expect(tmux.flag("cursor_flag") == "0", "the cursor is hidden without --plain")
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    expect_cursor(tmux, (62, 23), "on the menu's hint")
    tmux.literal("3")
    wait_for("the date prompt", lambda: DATE_PROMPT in text(tmux.screen(80, 25), 1, 14, 80), 20)
    expect_cursor(tmux, (56, 14), "at the date prompt")
    for typed, column in (("2", 57), ("4", 58), (".", 59)):
        tmux.literal(typed)
        expect_cursor(tmux, (column, 14), f"after {typed!r}")
    for key, column in (("Left", 58), ("Home", 56), ("End", 59), ("BSpace", 58)):
        tmux.keys(key)
        expect_cursor(tmux, (column, 14), f"after {key}")
    tmux.keys("Enter")
    expect_cursor(tmux, (56, 15), "at the time prompt")
    tmux.keys("Enter")
    wait_for_hint(tmux, HINT_LIVE)
    expect_cursor(tmux, (62, 23), "back on the overview")
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("0")

    def button():
        g = tmux.screen(80, 25)
        rows = [row for row in range(1, 26) if "ENDE" in text(g, 1, row, 80)]
        return (text(g, 1, rows[0], 80).index("ENDE") + 1, rows[0]) if rows else None
    expect_cursor(tmux, wait_for("the farewell box", button, 20), "on the box's button")
    tmux.keys("Enter")
    expect(wait_for_status(tmux) == 0, "exit status after the farewell")


def case_plain(tmux, program):
    """--plain: the intro's drawing and the box's icon are blanks in their colours, nothing a
    screen reader would spell out, and the cursor shows."""
    tmux.start_program(program, 80, 25, arguments=["--plain"])

    def drawn_characters():
        """Box lines, blocks, shades and braille: what a drawing's picture is made of."""
        return {cell[0] for row in tmux.screen(80, 25) for cell in row
                if 0x2500 <= ord(cell[0]) <= 0x259f or 0x2800 <= ord(cell[0]) <= 0x28ff}
    seen = set()
    deadline = time.monotonic() + 20
    while hint(tmux) != HINT_LIVE and time.monotonic() < deadline:
        seen |= drawn_characters()
        time.sleep(0.05)
    wait_for_hint(tmux, HINT_LIVE)
    expect(not seen, f"the intro showed {sorted(seen)}")
    expect(tmux.flag("cursor_flag") == "1", "the cursor shows with --plain")
    expect_cursor(tmux, (62, 23), "on the overview's hint")
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("0")
    wait_for("the farewell box",
             lambda: any("ENDE" in text(tmux.screen(80, 25), 1, r, 80) for r in range(1, 26)), 20)
    # Every character of the box is text: its frame, bevels and icon are blanks.
    expect(not drawn_characters(), f"the box showed {sorted(drawn_characters())}")
    tmux.keys("Enter")
    expect(wait_for_status(tmux) == 0, "exit status after the farewell")


CASES = {
    "overview": case_overview,
    "cursor_follows": case_cursor_follows,
    "plain": case_plain,
    "terminal_forced": case_terminal_forced,
    "damaged_window_module": case_damaged_window_module,
    "sigterm": case_sigterm,
    "crash": case_crash,
    "small_terminal": case_small_terminal,
    "no_terminal": case_no_terminal,
    "unfit_terminal": case_unfit_terminal,
    "terminal_80x24": case_terminal_80x24,
    "terminal_132x43": case_terminal_132x43,
    "suspend": case_suspend,
    "stop_and_continue": case_stop_and_continue,
    "stop_by_terminal_signals": case_stop_by_terminal_signals,
    "ctrl_z_fg": stop_rounds(round_ctrl_z_fg, wrapped=False),
    "ctrl_z_fg_wrapped": stop_rounds(round_ctrl_z_fg, wrapped=True),
    "ctrl_z_twice_fg": stop_rounds(round_ctrl_z_twice_fg, wrapped=False),
    "ctrl_z_bg_fg": stop_rounds(round_ctrl_z_bg_fg, wrapped=False),
    "ctrl_z_bg_fg_wrapped": stop_rounds(round_ctrl_z_bg_fg, wrapped=True),
    "tstp_cont": stop_rounds(round_tstp_cont, wrapped=False),
    "tstp_cont_wrapped": stop_rounds(round_tstp_cont, wrapped=True),
    "started_in_background": case_started_in_background,
    "size_from_terminal": case_size_from_terminal,
    "silent_display": case_silent_display,
    "window_library_missing": case_window_library_missing,
    "output_no_terminal": case_output_no_terminal,
    "menu_ignores_sequences": case_menu_ignores_sequences,
    "prompt_pastes": case_prompt_pastes,
    "invalid_utf8": case_invalid_utf8,
    "clicks": case_clicks,
}


def run_case(cases, tmux_class, prefix, usage):
    """Runs the case named on the command line in a tmux server of its own; the exit status."""
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        sys.exit(usage)
    program, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix=prefix) as directory:
        tmux = tmux_class(directory)
        try:
            cases[case](tmux, program)
        except Failure as failure:
            print(f"FAIL {case}: {failure}")
            return 1
        finally:
            tmux.kill()
    print(f"ok {case}")
    return 0


if __name__ == "__main__":
    sys.exit(run_case(CASES, Tmux, "stundenring-e2e-", __doc__))
