#!/usr/bin/env python3
"""Runs a command on a pty of its own and counts the bytes it writes to the terminal.

Its output is passed on unchanged; the log notes when and how many bytes came, counted between
the program and the terminal.

Usage: pty_recorder.py LOG -- COMMAND...   LOG gets "start T PID" (T from CLOCK_MONOTONIC just
before the fork), then "T N" for every chunk of N bytes the command wrote.
"""

import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import tty


def main():
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    log_path, command = sys.argv[1], sys.argv[3:]
    size = fcntl.ioctl(sys.stdout.fileno(), termios.TIOCGWINSZ, struct.pack("HHHH", 0, 0, 0, 0))
    start = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, size)
        os.execvp(command[0], command)
    log = open(log_path, "w", buffering=1)
    log.write(f"start {start:.6f} {pid}\n")
    saved = termios.tcgetattr(sys.stdin.fileno())
    tty.setraw(sys.stdin.fileno())  # keys reach the command as they were typed
    try:
        while True:
            ready, _, _ = select.select([master, sys.stdin.fileno()], [], [])
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    break  # the command's side closed
                if not data:
                    break
                log.write(f"{time.monotonic():.6f} {len(data)}\n")
                os.write(sys.stdout.fileno(), data)
            if sys.stdin.fileno() in ready:
                keys = os.read(sys.stdin.fileno(), 1024)
                if not keys:
                    break
                os.write(master, keys)
    finally:
        termios.tcsetattr(sys.stdin.fileno(), termios.TCSANOW, saved)
        log.close()
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
