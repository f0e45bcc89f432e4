#!/usr/bin/env python3
"""Menu item 3 of the real program in tmux, without the right to set the clock, against a
timedated of the test's own: python3-dbusmock's timedated template on a private dbus-daemon,
its SetTime answering as the case says. A set timedated takes is recorded, never done; a refused
one must show its box, and the program goes on to the overview.

Usage: clock_set_e2e.py PROGRAM CASE, where CASE is one of the names in CASES. The program's
system bus is the test's (DBUS_SYSTEM_BUS_ADDRESS), never this machine's.
"""

import collections
import contextlib
import datetime
import os
import signal
import sys
import time
import zoneinfo

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_bus import MockTimedated, PrivateBus, bus_python  # noqa: E402
from real_program import expect, wait_for  # noqa: E402
from tmux_e2e import HINT_LIVE, Tmux, hint, open_date_prompt, run_case, show, wait_for_hint  # noqa: E402,E501

ZONE = "Europe/Berlin"
HINT_INPUT = "******=*********"

# What SetTime does in a case: nothing (the template's own, which only logs the call), raise
# a D-Bus error, or not answer in time.
Case = collections.namedtuple("Case", "date time bus timedated code limit_s box")


def refusal(error_name):
    return "raise dbus.exceptions.DBusException('refused', name='{}')".format(error_name)


CASES = {
    # Summer and winter dates in a zone with summer time; the time of day each keeps is the
    # clock's.
    "set_summer": Case("15.07.2026", "18:30:00", True, True, None, None, None),
    "set_winter": Case("24.12.1995", "07:05:09", True, True, None, None, None),
    "automatic_time": Case("24.12.1995", "18:30:00", True, True,
                           refusal("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"), None,
                           "automatische Zeit (NTP) ist an"),
    # A terminal over SSH: no polkit agent to ask.
    "interactive_authorization": Case(
        "24.12.1995", "18:30:00", True, True,
        refusal("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"), None,
        "keine Berechtigung"),
    "access_denied": Case("24.12.1995", "18:30:00", True, True,
                          refusal("org.freedesktop.DBus.Error.AccessDenied"), None,
                          "keine Berechtigung"),
    "no_timedated": Case("24.12.1995", "18:30:00", True, False, None, None,
                         "kein Zeitdienst (systemd-timedated)"),
    "no_bus": Case("24.12.1995", "18:30:00", False, False, None, None,
                   "Systembus nicht erreichbar"),
    # Answers long after the limit the test sets; each of the two sets waits out the limit.
    "no_reply": Case("24.12.1995", "18:30:00", True, True, "time.sleep(30)", 1.5,
                     "keine Antwort"),
}


def screen_lines(tmux):
    return ["".join(cell[0] for cell in row) for row in tmux.screen(80, 25)]


def box_lines(tmux):
    """The two lines of a box that says the clock was not set, from the column of its first
    line's first word, as far as the text goes."""
    lines = screen_lines(tmux)
    for row, line in enumerate(lines[:-1]):
        end = line.find("nicht gestellt:")
        if end < 0:
            continue
        start = line.rfind(" ", 0, end - 1) + 1
        reason = lines[row + 1][start:]
        # The box's edge is drawn in blocks, braille or line characters.
        edge = next((i for i, c in enumerate(reason) if ord(c) >= 0x2500), len(reason))
        return line[start:end + len("nicht gestellt:")], reason[:edge].split("  ")[0].rstrip()
    return None


def local(microseconds):
    return datetime.datetime.fromtimestamp(microseconds / 1e6, zoneinfo.ZoneInfo(ZONE))


def check_recorded(calls, case, typed_at):
    """The date first, then the time, each an absolute set with interactive authorisation
    allowed, in microseconds of UTC that the zone's rules give the typed local date or time."""
    expect(len(calls) == 2, "SetTime calls: {}".format(calls))
    (date_came, date_us, *date_flags), (time_came, time_us, *time_flags) = calls
    expect(date_flags == ["False", "True"] and time_flags == ["False", "True"],
           "relative and interactive: {} {}".format(date_flags, time_flags))
    day, month, year = (int(part) for part in case.date.split("."))
    date_set = local(date_us)
    expect(date_set.date() == datetime.date(year, month, day),
           "the date set reads {} in {}".format(date_set, ZONE))
    # The date keeps the clock's local time of day: that of the moment it was typed.
    kept = datetime.datetime.combine(date_set.date(), typed_at.time(), zoneinfo.ZoneInfo(ZONE))
    expect(abs((date_set - kept).total_seconds()) < 3,
           "the date set reads {}, the clock read {} when the date was typed".format(
               date_set, typed_at))
    # The time: the typed one on the clock's date (the mock sets nothing), to the microsecond.
    hours, minutes, seconds = (int(part) for part in case.time.split(":"))
    on_day = local(time_came * 1e6).date()
    wanted = datetime.datetime(on_day.year, on_day.month, on_day.day, hours, minutes, seconds,
                               tzinfo=zoneinfo.ZoneInfo(ZONE))
    expect(time_us == int(wanted.timestamp()) * 1_000_000,
           "the time set is {} ({}), wanted {} ({})".format(
               time_us, local(time_us), int(wanted.timestamp()) * 1_000_000, wanted))
    expect(date_came <= time_came, "the time was set before the date")


def run(tmux, program, case):
    with contextlib.ExitStack() as stack:
        address = "unix:path=" + os.path.join(tmux.directory, "no_bus_here")
        mock = None
        if case.bus:
            address = stack.enter_context(PrivateBus(tmux.directory)).address
            if case.timedated:
                mock = stack.enter_context(
                    MockTimedated(bus_python(), address, tmux.directory, case.code))
        environment = {"TZ": ZONE}
        if case.limit_s is not None:
            environment["STUNDENRING_CLOCK_SET_TIMEOUT"] = str(case.limit_s)
        tmux.start_program(program, environment=environment, system_bus=address)
        wait_for_hint(tmux, HINT_LIVE)
        open_date_prompt(tmux)
        tmux.literal(case.date)
        typed_at = datetime.datetime.now(zoneinfo.ZoneInfo(ZONE))
        tmux.keys("Enter")
        tmux.literal(case.time)
        tmux.keys("Enter")
        begun = time.monotonic()
        if case.box is not None:
            shown = wait_for("the box", lambda: box_lines(tmux), 20)
            took = time.monotonic() - begun
            expect(shown == ("Uhr nicht gestellt:", case.box),
                   "the box says {!r}, wanted {!r}\n{}".format(
                       shown, ("Uhr nicht gestellt:", case.box), show(tmux.screen(80, 25))))
            expect(hint(tmux) == HINT_INPUT, "behind the box: {!r}".format(hint(tmux)))
            if case.limit_s is not None:
                expect(took >= 2 * case.limit_s - 0.2,
                       "the box came after {:.1f} s, before both sets ran out".format(took))
            print("the box came after {:.2f} s".format(took))
            tmux.keys("Enter")
        wait_for_hint(tmux, HINT_LIVE)
        expect(box_lines(tmux) is None, "a box is still there\n" + show(tmux.screen(80, 25)))
        expect(tmux.file("status") is None, "the program ended")
        if mock is not None:
            calls = mock.set_time_calls()
            if case.box is None:
                check_recorded(calls, case, typed_at)
            elif case.limit_s is None:
                # Refused both times: the date and the time were each asked for.
                expect(len(calls) == 2, "SetTime calls: {}".format(calls))


def case_function(case):
    return lambda tmux, program: run(tmux, program, case)


def case_sigterm_while_asking(tmux, program):
    """While timedated has not answered, SIGTERM ends the program at once, by that signal, with
    the terminal given back."""
    with contextlib.ExitStack() as stack:
        address = stack.enter_context(PrivateBus(tmux.directory)).address
        mock = stack.enter_context(
            MockTimedated(bus_python(), address, tmux.directory, "time.sleep(60)"))
        tmux.start_program(program, environment={"TZ": ZONE}, system_bus=address)
        wait_for_hint(tmux, HINT_LIVE)
        open_date_prompt(tmux)
        tmux.literal("24.12.1995")
        tmux.keys("Enter")
        tmux.literal("18:30:00")
        tmux.keys("Enter")
        wait_for("the set of the date asked for", mock.set_time_calls, 10)
        pid = tmux.program_pid()
        sent = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        while os.path.exists("/proc/{}".format(pid)) and time.monotonic() - sent < 10:
            time.sleep(0.002)
        print("SIGTERM while the set waits for its answer: ended after {:.0f} ms".format(
            1000 * (time.monotonic() - sent)))
        status = int(wait_for("the exit status", lambda: tmux.file("status"), 10))
        expect(status == 128 + signal.SIGTERM, "exit status {}".format(status))
        expect(tmux.file("before") == tmux.file("after"), "tty modes differ from before")


if __name__ == "__main__":
    cases = {name: case_function(case) for name, case in CASES.items()}
    cases["sigterm_while_asking"] = case_sigterm_while_asking
    sys.exit(run_case(cases, Tmux, "stundenring-clock-", __doc__))
