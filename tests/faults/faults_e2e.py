#!/usr/bin/env python3
"""Faults end to end: the real program in a private tmux server under signals, a closed
terminal, a hanging printer, floods of keys, a long paste, resizes and hostile bytes.

Usage: faults_e2e.py PROGRAM CASE; CASE is one of the names in CASES. It builds on the
helpers of tests/terminal/tmux_e2e.py, and like those the program never has the right to set
the clock.
"""

import concurrent.futures
import fcntl
import os
import pty
import select
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

# The terminal tests' helpers, imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
for folder in ("terminal", "support"):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", folder))
import tmux_e2e as e2e  # noqa: E402
from real_program import (DROP_CLOCK_RIGHT, Failure, OwnClock, children, expect,  # noqa: E402
                          wait_for)
from tmux_e2e import (DATE_PROMPT, HINT_LIVE, HINT_MENU, hint, open_date_prompt, text,  # noqa: E402
                      wait_for_hint)

HINT_INPUT = "******=*********"
LINE_CAPACITY = 255
LP_TIME_LIMIT_S = 5  # how long the program waits for lp before it gives up


class FaultTmux(e2e.Tmux):
    """The terminal tests' tmux server, with the program's output recorded and keys typed."""

    def capture_output(self, name="output.raw"):
        """Everything the program writes to the terminal from now on, byte for byte."""
        path = os.path.join(self.directory, name)
        self.run("pipe-pane", "-o", "-t", "e2e", "cat >> " + shlex.quote(path))
        return path


def grid(tmux):
    return tmux.screen(80, 25)


def still_running(tmux):
    expect(tmux.file("status") is None, f"the program ended with status {tmux.file('status')}")


def start_overview(tmux, program, capture=False, **options):
    """Starts the program and waits for the overview; with `capture`, returns the path of the
    file that gets all the program writes."""
    tmux.start_program(program, **options)
    output = tmux.capture_output() if capture else None
    wait_for_hint(tmux, HINT_LIVE)
    return output


def leave_date_prompt(tmux):
    """Esc empties the line, two Returns keep date and time; the overview comes back."""
    tmux.keys("Escape")
    time.sleep(0.2)
    tmux.keys("Enter")
    time.sleep(0.2)
    tmux.keys("Enter")
    wait_for_hint(tmux, HINT_LIVE)


def process_gone(pid):
    """Ended: no longer there, or a zombie that nobody has reaped yet."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


# --- Signals and a closed terminal ----------------------------------------------------------

def signal_case(signal_number, statuses, quiet):
    def case(tmux, program):
        status = e2e.restores_after(tmux, program, signal_number)
        expect(status in statuses, f"exit status {status} after signal {signal_number}")
        if quiet:
            expect(tmux.file("stderr") == "", f"stderr: {tmux.file('stderr')!r}")
    return case


# Every signal whose default action ends a process, beside SIGTERM, SIGHUP, SIGINT and SIGABRT
# above: the terminal comes back, and the process ends by the signal itself (the shell's status
# 128 + the signal).
FATAL_SIGNALS = [signal.SIGQUIT, signal.SIGPIPE, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM,
                 signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO,
                 signal.SIGPWR, signal.SIGSTKFLT, signal.SIGTRAP, signal.SIGSYS,
                 signal.SIGRTMIN, signal.SIGRTMAX]


def case_fatal_signals(tmux, program):
    def one(signal_number):
        with tempfile.TemporaryDirectory(prefix="stundenring-signal-") as directory:
            own = FaultTmux(directory)
            try:
                status = e2e.restores_after(own, program, signal_number)
                expect(status == 128 + signal_number, f"exit status {status}")
            except Failure as failure:
                return f"signal {signal.Signals(signal_number).name}: {failure}"
            finally:
                own.kill()
        return None
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        failures = [f for f in pool.map(one, FATAL_SIGNALS) if f]
    expect(not failures, "\n".join(failures))


def closed_terminal_case(shell_survives_hangup):
    def case(tmux, program):
        start_overview(tmux, program, shell_survives_hangup=shell_survives_hangup)
        pid = wait_for("the program's process", tmux.program_pid, 5)
        tmux.kill()  # the server goes, and the pane's terminal with it
        wait_for("the program to end after its terminal closed", lambda: process_gone(pid), 10)
        if shell_survives_hangup:
            status = int(wait_for("the exit status", lambda: tmux.file("status"), 10))
            expect(status == 128 + signal.SIGHUP, f"exit status {status} for a closed terminal")
    return case


# --- The printer ----------------------------------------------------------------------------

def fake_lp(directory, script):
    bin_directory = os.path.join(directory, "bin")
    os.makedirs(bin_directory, exist_ok=True)
    path = os.path.join(bin_directory, "lp")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, 0o755)
    return {"PATH": bin_directory + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}


def box_shows(tmux, wanted):
    return any(wanted in text(grid(tmux), 1, row, 80) for row in range(1, 26))


def case_hanging_printer(tmux, program):
    start_overview(tmux, program, environment=fake_lp(tmux.directory, "exec sleep 60"))
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    started = time.monotonic()
    tmux.literal("4")
    wait_for("the printer's box", lambda: box_shows(tmux, "lp antwortet nicht"), 20)
    print(f"the box came after {time.monotonic() - started:.1f} s")
    expect(box_shows(tmux, "Drucker nicht bereit"), "the box says the printer is not ready")
    tmux.keys("Enter")
    wait_for("the box to close", lambda: not box_shows(tmux, "Drucker nicht bereit"), 10)
    expect(hint(tmux) == HINT_MENU, f"the menu after the box: {hint(tmux)!r}")
    tmux.literal("1")
    wait_for_hint(tmux, HINT_LIVE)
    still_running(tmux)


def end_while_printing(tmux, program, signal_number):
    start_overview(tmux, program, environment=fake_lp(tmux.directory, "exec sleep 60"))
    pid = wait_for("the program's process", tmux.program_pid, 5)
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("4")
    lp = wait_for("lp to run", lambda: children(pid), 10)[0]
    time.sleep(0.5)
    started = time.monotonic()
    os.kill(pid, signal_number)
    while not process_gone(pid):
        expect(time.monotonic() - started < 10, "the program still runs 10 s after the signal")
        time.sleep(0.002)
    took_s = time.monotonic() - started
    print(f"{signal.Signals(signal_number).name}: the program ended {1000 * took_s:.0f} ms "
          "after the signal")
    # Far below the 5 s after which lp is given up anyway: the end did not wait for lp.
    expect(took_s < LP_TIME_LIMIT_S / 2, f"the end waited {took_s:.1f} s for lp")
    expect(process_gone(lp), "lp still runs after the program ended")
    status = int(wait_for("the exit status", lambda: tmux.file("status"), 10))
    expect(status == 128 + signal_number, f"exit status {status}")
    expect(tmux.flag("alternate_on") == "0", "alternate screen left on")
    expect(tmux.file("before") == tmux.file("after"), "tty modes differ from before the start")


def case_end_while_printing(tmux, program):
    """SIGTERM, SIGHUP and SIGINT end the program while an lp that hangs runs, and lp with it."""
    for signal_number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        with tempfile.TemporaryDirectory(prefix="stundenring-printing-") as directory:
            own = FaultTmux(directory)
            try:
                end_while_printing(own, program, signal_number)
            except Failure as failure:
                raise Failure(f"{signal.Signals(signal_number).name}: {failure}")
            finally:
                own.kill()


def case_stop_while_printing(tmux, program):
    """Ctrl+Z for 7 s while an lp that takes 2 s prints: the stop is not lp's time, so the
    page is printed, without a box, and nothing lp started is left."""
    printed = os.path.join(tmux.directory, "printed")
    environment = fake_lp(tmux.directory, f"cat > {shlex.quote(printed)}.new; sleep 2; "
                          f"mv {shlex.quote(printed)}.new {shlex.quote(printed)}")
    e2e.start_from_shell(tmux, program, environment)
    pid = e2e.program_in_pane(tmux)
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("4")
    wait_for("lp to run", lambda: children(pid), 10)

    def stop_for_7_s():
        tmux.keys("C-z")
        wait_for("the shell's Stopped", lambda: "Stopped" in tmux.run(
            "capture-pane", "-p", "-t", "e2e"), 10)
        time.sleep(7)
    e2e.stop_then_fg(tmux, stop_for_7_s, None, shows=lambda g: text(g, 62, 23, 16) == HINT_MENU)
    wait_for("lp to end", lambda: not children(pid), 10)
    expect(not box_shows(tmux, "Drucker nicht bereit"),
           f"a box after the stop:\n{e2e.show(grid(tmux))}")
    expect(os.path.exists(printed), "lp did not get to the end of its page")
    e2e.end_by_sigterm(tmux)


def cpu_ticks(pid):
    """The process's user and system time so far, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def stalled_terminal_case(nonblocking):
    """A terminal that has stopped reading (a stalled SSH session): a pty nobody reads, filled
    by full redraws after resizes; SIGTERM still ends the program, with the tty modes back.
    With `nonblocking`, the shell left the terminal without blocking: the program waits all the
    same instead of spinning, and gives the flag back at the end."""
    def case(tmux, program):
        stalled_terminal(tmux, program, nonblocking)
    return case


def stalled_terminal(tmux, program, nonblocking):
    master, slave = pty.openpty()
    before = termios.tcgetattr(slave)
    if nonblocking:
        fcntl.fcntl(slave, fcntl.F_SETFL, fcntl.fcntl(slave, fcntl.F_GETFL) | os.O_NONBLOCK)
    flags_before = fcntl.fcntl(slave, fcntl.F_GETFL)
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
    environment.update(TERM="xterm-256color", LC_ALL="C", LSAN_OPTIONS=e2e.LEAK_OPTIONS)

    def size(columns, rows):
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    size(80, 25)
    stderr_path = os.path.join(tmux.directory, "stderr")
    with open(stderr_path, "w") as stderr:
        process = subprocess.Popen(DROP_CLOCK_RIGHT + [program], stdin=slave, stdout=slave,
                                   stderr=stderr, env=environment, start_new_session=True,
                                   preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    try:
        shown = b""
        deadline = time.monotonic() + 20
        while b"STUNDENRING" not in shown and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.5)
            if ready:
                shown += os.read(master, 65536)
        expect(b"STUNDENRING" in shown, "the header never showed")
        # From now on nobody reads: every resize asks for a whole new screen.
        for i in range(200):
            size(80 + i % 40, 25 + i % 10)
            process.send_signal(signal.SIGWINCH)
            time.sleep(0.01)
        time.sleep(0.5)
        with open(f"/proc/{process.pid}/wchan") as f:
            print(f"the program waits in {f.read().strip() or 'nothing'} before SIGTERM")
        ticks_before, measured_from = cpu_ticks(process.pid), time.monotonic()
        time.sleep(5)
        share = ((cpu_ticks(process.pid) - ticks_before) / os.sysconf("SC_CLK_TCK")
                 / (time.monotonic() - measured_from))
        print(f"{100 * share:.2f} % of a core on the stalled terminal")
        expect(share < 0.01, f"{100 * share:.0f} % of a core on a terminal that stopped reading")
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        try:
            status = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on a terminal that stopped reading")
        print(f"the program ended {1000 * (time.monotonic() - started):.0f} ms after SIGTERM")
        expect(status == -signal.SIGTERM, f"status {status}")
        expect(termios.tcgetattr(slave) == before, "tty modes differ from before the start")
        expect(fcntl.fcntl(slave, fcntl.F_GETFL) == flags_before,
               "the terminal's file flags differ from before the start")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)
        os.close(slave)


def case_suspend_everywhere(tmux, program):
    """Ctrl+Z and fg during the intro, in a prompt, while an alert box waits and during an
    own-time run: each screen comes back as it was and goes on working."""
    def ctrl_z_fg(shows, attempt):
        e2e.stop_then_fg(tmux, lambda: tmux.keys("C-z"), None, attempt=attempt, shows=shows)

    def row_has(row, wanted):
        return lambda g: wanted in text(g, 1, row, 80)
    environment = fake_lp(tmux.directory, "echo 'lp: kaputt' >&2; exit 1")
    e2e.start_from_shell(tmux, program, environment, wait_for_overview=False)
    wait_for("the intro", lambda: "S T U N D E N R I N G" in "".join(
        text(grid(tmux), 1, row, 80) for row in range(1, 26)), 20)
    ctrl_z_fg(lambda g: text(g, 62, 23, 16) == HINT_LIVE, 0)

    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("3")
    wait_for("the date prompt", lambda: "NEUES DATUM >>>" in text(grid(tmux), 1, 14, 80), 20)
    tmux.literal("24.12")
    wait_for("the typed date", lambda: "24.12" in text(grid(tmux), 40, 14, 41), 10)
    ctrl_z_fg(lambda g: "24.12" in text(g, 40, 14, 41), 1)
    tmux.literal(".1995")
    wait_for("the rest of the date", lambda: "24.12.1995" in text(grid(tmux), 40, 14, 41), 10)
    leave_date_prompt(tmux)

    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("4")
    wait_for("the printer's box", lambda: box_shows(tmux, "lp: kaputt"), 20)
    ctrl_z_fg(lambda g: any("Drucker nicht bereit" in text(g, 1, r, 80) for r in range(1, 26)), 2)
    tmux.keys("Enter")
    wait_for("the box to close", lambda: not box_shows(tmux, "Drucker nicht bereit"), 10)
    expect(hint(tmux) == HINT_MENU, f"the menu after the box: {hint(tmux)!r}")

    tmux.literal("2")
    wait_for("the hour prompt", lambda: "STUNDE =" in text(grid(tmux), 1, 19, 80), 20)
    tmux.literal("05")
    tmux.keys("Enter")
    tmux.literal("07")
    tmux.keys("Enter")
    wait_for("the own-time run", lambda: "23.07" in text(grid(tmux), 1, 7, 30), 20)
    ctrl_z_fg(row_has(7, "23.07"), 3)
    wait_for("the run to end in the live overview", lambda: hint(tmux) == HINT_LIVE, 40)
    e2e.end_by_sigterm(tmux)
def case_keys_before_box(tmux, program):
    """Keys typed while lp runs were typed before its box opened: the box ignores them."""
    environment = fake_lp(tmux.directory, "sleep 2; echo 'lp: kaputt' >&2; exit 1")
    start_overview(tmux, program, environment=environment)
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("4")
    time.sleep(0.5)
    tmux.keys("Enter", "Escape", "Space")
    tmux.hex_bytes(b"\x1b")
    wait_for("the printer's box", lambda: box_shows(tmux, "lp: kaputt"), 20)
    time.sleep(1)
    expect(box_shows(tmux, "Drucker nicht bereit"), "the keys typed before closed the box")
    tmux.keys("Enter")
    wait_for("the box to close", lambda: not box_shows(tmux, "Drucker nicht bereit"), 10)
    expect(hint(tmux) == HINT_MENU, f"the menu after the box: {hint(tmux)!r}")
    still_running(tmux)


# --- Floods ---------------------------------------------------------------------------------

def flood(tmux, seconds, keys_per_second, characters="abcdefghijklmnopqrstuvwxyz"):
    """Sends letters at the rate for the time, in bursts of 50; returns the rate reached."""
    burst = 50
    started = time.monotonic()
    sent = 0
    while time.monotonic() - started < seconds:
        due = started + sent / keys_per_second
        if time.monotonic() < due:
            time.sleep(due - time.monotonic())
        chunk = "".join(characters[(sent + i) % len(characters)] for i in range(burst))
        tmux.literal(chunk)
        sent += burst
    return sent / (time.monotonic() - started)


def case_flood_overview(tmux, program):
    start_overview(tmux, program)
    clock_before = text(grid(tmux), 70, 1, 8)
    rate = flood(tmux, 10, 1000)
    print(f"sent {rate:.0f} keys a second for 10 s")
    still_running(tmux)
    expect(text(grid(tmux), 70, 1, 8) != clock_before, "the header clock went on")
    # The overview takes one key a pass, and a key that finds the keyboard buffer full is
    # dropped with a beep, as on the PC: Space is pressed again until the buffer has room.
    started = time.monotonic()
    while hint(tmux) != HINT_MENU:
        expect(time.monotonic() - started < 40, f"no menu after the flood: {hint(tmux)!r}")
        tmux.literal(" ")
        time.sleep(1)
    print(f"the menu came {time.monotonic() - started:.1f} s after the flood")
    tmux.literal("1")
    wait_for_hint(tmux, HINT_LIVE)


def line_cells(tmux, characters):
    """How many cells of the date line, from column 56 of row 14 on, hold those characters."""
    g = grid(tmux)
    shown = text(g, 56, 14, 25) + "".join(text(g, 1, row, 80) for row in range(15, 19))
    return sum(1 for c in shown if c in characters)


def case_flood_prompt(tmux, program):
    output = start_overview(tmux, program, capture=True)
    open_date_prompt(tmux)
    rate = flood(tmux, 10, 1000, "KLMNOPQRST")
    print(f"sent {rate:.0f} keys a second for 10 s")
    wait_for("a full line", lambda: line_cells(tmux, "KLMNOPQRST") == LINE_CAPACITY, 10)
    still_running(tmux)
    with open(output, "rb") as f:
        expect(b"\x07" in f.read(), "a full line beeps")
    leave_date_prompt(tmux)


def case_paste(tmux, program):
    output = start_overview(tmux, program, capture=True)
    open_date_prompt(tmux)
    pasted = "KLMNOPQRST" * 1000
    started = time.monotonic()
    tmux.paste(pasted.encode())
    wait_for("the pasted line", lambda: line_cells(tmux, "KLMNOPQRST") == LINE_CAPACITY, 20)
    print(f"{len(pasted)} characters pasted; the line was full after "
          f"{time.monotonic() - started:.1f} s")
    time.sleep(1)
    expect(line_cells(tmux, "KLMNOPQRST") == LINE_CAPACITY, "the line stays at 255")
    still_running(tmux)
    with open(output, "rb") as f:
        expect(b"\x07" in f.read(), "the paste beeps once the line is full")
    leave_date_prompt(tmux)


def case_resize_storm(tmux, program):
    clock = OwnClock()
    start_overview(tmux, program, environment=clock.environment())
    sizes = [(60, 20), (100, 30), (1, 1), (81, 26), (20, 5), (300, 100), (79, 24), (80, 25)]
    started = time.monotonic()
    for i in range(100):
        columns, rows = sizes[i % len(sizes)]
        tmux.run("resize-window", "-t", "e2e", "-x", str(columns), "-y", str(rows))
        time.sleep(max(0.0, started + (i + 1) * 0.1 - time.monotonic()))
    print(f"100 resizes in {time.monotonic() - started:.1f} s")
    still_running(tmux)
    start = clock.now()
    tmux.run("resize-window", "-t", "e2e", "-x", "80", "-y", "25")

    # Rows printed before `start` may show an older minute: wait until each is printed anew.
    last = {}

    def whole_overview():
        g = e2e.overview_complete(tmux)
        try:
            e2e.check_overview(g, start)
        except Failure as failure:
            last["failure"] = f"{failure}\n{e2e.show(g)}"
            return None
        return g
    try:
        wait_for("the whole overview after 100 resizes", whole_overview, 30)
    except Failure as failure:
        raise Failure(f"{failure}: {last.get('failure', '')}")
    still_running(tmux)


# --- Hostile bytes --------------------------------------------------------------------------

# Typed into a prompt, and written by lp as its complaint: none may reach the terminal as sent.
TYPED = [
    b"\x1b]0;XYZZY\x07",       # set the window title
    b"\x1b[5i",                # printer on
    b"\x1bP+q544e\x1b\\",      # a terminfo query
    b"\x1bc",                  # reset the terminal
    b"\xc2\x9b31m",            # CSI as one UTF-8 C1 character
    b"\x9b31m",                # CSI as one raw byte
    b"\x05\x0e\x0f",           # answerback, shift out and in
]
LP_COMPLAINT = "\\033]0;QWERT\\007\\033[5i\\302\\233lp: kaputt\\n"
NEVER_SENT = [b"\x1b]", b"\x1b[5i", b"\x1bP", b"\x1bc", b"\xc2\x9b", b"\xc2\x90", b"\xc2\x9d",
              b"\x05", b"\x0e", b"\x0f"]


def print_to_failing_lp(tmux):
    """From the overview, menu item 4 with an lp that says "lp: kaputt": its box opens, and
    Return closes it again."""
    tmux.literal(" ")
    wait_for_hint(tmux, HINT_MENU)
    tmux.literal("4")
    wait_for("the printer's box", lambda: box_shows(tmux, "lp: kaputt"), 20)
    tmux.keys("Enter")
    wait_for("the box to close", lambda: not box_shows(tmux, "lp: kaputt"), 10)


def case_control_bytes(tmux, program):
    environment = fake_lp(tmux.directory, f"printf '{LP_COMPLAINT}' >&2; exit 1")
    output = start_overview(tmux, program, capture=True, environment=environment)
    print_to_failing_lp(tmux)
    tmux.literal("3")
    wait_for("the date prompt", lambda: "NEUES DATUM >>>" in text(grid(tmux), 1, 14, 80), 20)
    for sequence in TYPED:
        tmux.hex_bytes(sequence)
        time.sleep(0.1)
    tmux.literal("ok")
    wait_for("the line to show what was typed last", lambda: "ok" in text(grid(tmux), 56, 14, 25),
             10)
    still_running(tmux)
    leave_date_prompt(tmux)
    with open(output, "rb") as f:
        written = f.read()
    expect(b"kaputt" in written and b"ok" in written, "the capture holds what was shown")
    for sequence in NEVER_SENT:
        at = written.find(sequence)
        expect(at < 0, f"{sequence!r} reached the terminal: {written[max(0, at - 40):at + 40]!r}")


# --- Character sets -------------------------------------------------------------------------

# What the Linux console's fonts hold: code page 437, the pictures of its control bytes among
# them.
CONSOLE_FONT = set(bytes(range(0x20, 0x7F)).decode("ascii") + bytes(range(0x80, 0x100)).decode(
    "cp437") + "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂")


def case_linux_console(tmux, program):
    """TERM=linux: the intro, the overview and a box drawn only in characters the console's
    fonts have (blocks, shades and box lines of code page 437), no braille."""
    environment = fake_lp(tmux.directory, "echo 'lp: kaputt' >&2; exit 1")
    environment["TERM"] = "linux"
    output = start_overview(tmux, program, capture=True, environment=environment)
    print_to_failing_lp(tmux)
    with open(output, "rb") as f:
        written = f.read().decode("utf-8")
    shown = {c for c in written if ord(c) >= 0x20 and c != "\x7f"}
    outside = sorted(shown - CONSOLE_FONT)
    expect(not outside, f"characters the console's fonts lack: {''.join(outside)!r}")
    expect("▒" in shown or "░" in shown or "▓" in shown, "no shade drawn")


def case_latin1_locale(tmux, program):
    """A Latin-1 locale: umlauts written and read as its bytes, box lines and blocks in ASCII
    stand-ins, no UTF-8 at all."""
    locales = os.path.join(tmux.directory, "locales")
    os.mkdir(locales)
    subprocess.run(["localedef", "-i", "de_DE", "-f", "ISO-8859-1",
                    os.path.join(locales, "de_DE.ISO-8859-1")], check=True,
                   capture_output=True, timeout=60)
    environment = {"LOCPATH": locales, "LC_ALL": "de_DE.ISO-8859-1"}
    output = start_overview(tmux, program, capture=True, environment=environment)

    def written():
        with open(output, "rb") as f:
            return f.read()
    tmux.literal(" ")
    wait_for("the menu in Latin-1", lambda: b"ausw\xe4hlen!" in written(), 20)
    tmux.literal("3")
    wait_for("the date prompt", lambda: DATE_PROMPT in text(grid(tmux), 1, 14, 80), 20)
    before = len(written())
    tmux.hex_bytes(b"\xe4\xdf")  # ä and ß, as a Latin-1 keyboard sends them
    wait_for("the typed umlauts", lambda: b"\xe4\xdf" in written()[before:], 10)
    leave_date_prompt(tmux)
    still_running(tmux)
    everything = written()
    for utf8 in (b"\xc3\xa4", b"\xe2\x94", b"\xe2\x95", b"\xe2\x96", b"\xe2\xa0"):
        at = everything.find(utf8)
        expect(at < 0, f"UTF-8 {utf8!r} written: {everything[max(0, at - 40):at + 40]!r}")
    expect(b"#" in everything, "no ASCII stand-in for the intro's drawings")


CASES = {
    "sighup": signal_case(signal.SIGHUP, {128 + signal.SIGHUP}, quiet=True),
    "sigint": signal_case(signal.SIGINT, {128 + signal.SIGINT}, quiet=True),
    "sigabrt": signal_case(signal.SIGABRT, {128 + signal.SIGABRT}, quiet=False),
    "closed_terminal": closed_terminal_case(shell_survives_hangup=False),
    "closed_terminal_no_signal": closed_terminal_case(shell_survives_hangup=True),
    "fatal_signals": case_fatal_signals,
    "hanging_printer": case_hanging_printer,
    "end_while_printing": case_end_while_printing,
    "suspend_everywhere": case_suspend_everywhere,
    "stalled_terminal": stalled_terminal_case(nonblocking=False),
    "stalled_nonblocking_terminal": stalled_terminal_case(nonblocking=True),
    "keys_before_box": case_keys_before_box,
    "stop_while_printing": case_stop_while_printing,
    "flood_overview": case_flood_overview,
    "flood_prompt": case_flood_prompt,
    "paste": case_paste,
    "resize_storm": case_resize_storm,
    "control_bytes": case_control_bytes,
    "linux_console": case_linux_console,
    "latin1_locale": case_latin1_locale,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, FaultTmux, "stundenring-faults-",
                          __doc__ + "\nCases: " + " ".join(CASES)))
