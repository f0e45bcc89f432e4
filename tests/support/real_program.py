"""What the end-to-end tests and the bench need around the real binary: the dropped clock
right, a clock of the program's own, failures, waiting, a process's children and a private Xvfb
server."""

import datetime
import glob
import os
import select
import socket
import subprocess
import time

# A system bus that can never be there: a socket under a file.
NO_SYSTEM_BUS = "unix:path=/dev/null/no-system-bus"


def without_clock_right(system_bus=NO_SYSTEM_BUS):
    """The command prefix that starts a program unable to set this machine's clock: without the
    right to set it, and with a system bus of the test's (or none) instead of the machine's,
    where timedated would set it."""
    return ["setpriv", "--inh-caps=-sys_time", "--bounding-set=-sys_time", "--",
            "env", "DBUS_SYSTEM_BUS_ADDRESS=" + system_bus]


# No program started from here may set this machine's clock.
DROP_CLOCK_RIGHT = without_clock_right()


def faketime_library():
    found = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    expect(found, "libfaketime is not installed (scripts/setup-debian installs it)")
    return found[0]


def faked_clock(start):
    """The environment of a program whose clock starts at `start`, a local time as the
    program's TZ reads it, and runs on from there; this machine's clock is left alone."""
    return {
        "LD_PRELOAD": faketime_library(),
        "FAKETIME_DONT_FAKE_MONOTONIC": "1",  # the pauses keep their real length
        "FAKETIME": start.strftime("@%Y-%m-%d %H:%M:%S"),  # "@": the clock runs on from there
        # In the sanitizer build the runtime is not the first library any more.
        "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0",
    }


class OwnClock:
    """The program's own clock, started well away from a minute's end, so that a test can name
    the minute the program shows without waiting for the real clock to leave a minute's end."""

    START = datetime.datetime(2026, 1, 14, 10, 20, 2)

    def __init__(self):
        self.start = self.START
        self.started = None

    def environment(self):
        """The environment of the program, which is to start now."""
        self.started = time.monotonic()
        return faked_clock(self.start)

    def now(self):
        """The program's clock at the latest: the program starts a little after environment()."""
        return self.start + datetime.timedelta(seconds=time.monotonic() - self.started)


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, condition, timeout_s):
    deadline = time.monotonic() + timeout_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.1)


def children(pid):
    """The processes whose parent is pid, as /proc tells at this moment."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
            found.append(int(entry))
    return found


def running(pid):
    """Whether the process runs: it is there and has not ended (a zombie has)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False


def end_server(process, grace_s=10):
    """Ends a server the test started: SIGTERM, then SIGKILL if it has not gone within the
    grace."""
    process.terminate()
    try:
        process.wait(grace_s)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def start_xvfb(screen, options=()):
    """An Xvfb server of the given (width, height) on the first free display number: its
    process and the display's name, once the server accepts clients."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "{}x{}x24".format(*screen),
         "-nolisten", "tcp", "-noreset", *options],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            os.close(read_end)
            server.kill()
            server.wait()
            raise Failure("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def silent_x11_listener():
    """A display that takes the connection and never answers: a listening socket on the
    loopback interface at the first free port of 6000 to 6099. The socket and its DISPLAY."""
    for number in range(100):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(("127.0.0.1", 6000 + number))
        except OSError:
            listener.close()
            continue
        listener.listen(4)
        return listener, "127.0.0.1:{}".format(number)
    raise Failure("no free port from 6000 to 6099")
