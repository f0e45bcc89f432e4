#!/usr/bin/env python3
"""The real program with --true-zones in tmux, its clock moved to a chosen moment by
libfaketime: every city row against Python's zoneinfo, for several TZ values of the machine, on
the system's zone files and on slim ones; damaged zone files, each one line and status 2; and
zones missing from the data: a link shown in the zone it names, another place without a time
and one line saying so.

Usage: true_zones_e2e.py PROGRAM true_zones.ZONE|damaged_zones, ZONE one of the names in
MACHINE_ZONES. The program runs without the right to set the clock; libfaketime changes only
what the program reads.
"""

import datetime
import os
import shutil
import struct
import subprocess
import sys
import zoneinfo

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_program import DROP_CLOCK_RIGHT, Failure, expect, faked_clock  # noqa: E402
from tmux_e2e import (BLACK, DARK_GREY, GREY, Tmux, city_cell, colours, curses_colour,  # noqa: E402
                      overview_complete, run_case, show, text)

# The overview's places in index order: label and zone.
CITIES = [
    ("New York", "America/New_York"), ("Bermudas", "Atlantic/Bermuda"),
    ("Rio de Janairo", "America/Sao_Paulo"), ("Azoren", "Atlantic/Azores"),
    ("London", "Europe/London"), ("Berlin", "Europe/Berlin"), ("Dakar", "Africa/Dakar"),
    ("Istanbul", "Europe/Istanbul"), ("Helsinki", "Europe/Helsinki"),
    ("Moskau", "Europe/Moscow"), ("Johannesburg", "Africa/Johannesburg"),
    ("Nairobi", "Africa/Nairobi"), ("Teheran", "Asia/Tehran"), ("Bankog", "Asia/Bangkok"),
    ("Peking", "Asia/Shanghai"), ("Tokio", "Asia/Tokyo"), ("Sydney", "Australia/Sydney"),
    ("Samoa", "Pacific/Apia"), ("Honolulu", "Pacific/Honolulu"),
    ("San Francisco", "America/Los_Angeles"), ("Anchorage", "America/Anchorage"),
    ("Denver", "America/Denver"),
]
assert len(CITIES) == 22

# A week in which North America keeps summer time and Europe does not yet, late in the UTC
# day, so that many places are already on the next day: 2026-03-15 23:40:05 UTC.
MOMENT = datetime.datetime(2026, 3, 15, 23, 40, 5, tzinfo=datetime.timezone.utc)

# After the list of changes in a zone file, where only the rule at its end gives summer time:
# Berlin 14.00.
AFTER_2038 = datetime.datetime(2038, 7, 15, 12, 0, 0, tzinfo=datetime.timezone.utc)

# The machine's TZ, the zone the C library makes of it (a name it cannot find is UTC), the
# moment, and whether the zone files are slim ones made by zic instead of the system's; each
# a case of its own.
MACHINE_ZONES = {
    "utc": ("UTC", "UTC", MOMENT, False),
    "new_york": ("America/New_York", "America/New_York", MOMENT, False),
    "unknown_tz": ("Atlantis/Poseidonia", "UTC", MOMENT, False),
    "empty_tz": ("", "UTC", MOMENT, False),
    "berlin_after_2038": ("Europe/Berlin", "Europe/Berlin", AFTER_2038, False),
    "berlin_after_2038_slim": ("Europe/Berlin", "Europe/Berlin", AFTER_2038, True),
    "sydney_slim": ("Australia/Sydney", "Australia/Sydney", MOMENT, True),
}
ZONEINFO = "/usr/share/zoneinfo"


def city_row(index, moment, header_date, missing=()):
    """The row as true local times show it: hour, minutes and the day against the header; a
    place whose zone is missing, without a time."""
    label, zone = CITIES[index]
    if zone in missing:
        return f"{label.ljust(20, '.')} --.--  "
    local = moment.astimezone(zoneinfo.ZoneInfo(zone))
    days = (local.date() - header_date).days
    marker = {0: "  ", 1: "+1", -1: "-1"}[days]
    return f"{label.ljust(20, '.')}{local.hour:>3}.{local.minute:02d}{marker}"


def slim_zone_files(directory):
    """The system's zones compiled again by zic in its default form, slim."""
    subprocess.run(["zic", "-b", "slim", "-d", directory, os.path.join(ZONEINFO, "tzdata.zi")],
                   check=True, env={**os.environ, "PATH": os.environ["PATH"] + ":/usr/sbin"})
    return directory


def check_rows(grid, machine_zone, moment, missing=()):
    """All 22 rows, each for a moment of the first minute, and their colours."""
    moments = [moment, moment + datetime.timedelta(minutes=1)]
    header_date = moment.astimezone(zoneinfo.ZoneInfo(machine_zone)).date()
    shown_date = text(grid, 57, 1, 10)
    expect(shown_date == header_date.strftime("%d.%m.%Y"), f"header date {shown_date!r}")
    time_shown = text(grid, 70, 1, 5)
    expect(time_shown in [m.astimezone(zoneinfo.ZoneInfo(machine_zone)).strftime("%H:%M")
                          for m in moments], f"header time {time_shown!r}")
    for index in range(22):
        column, row = city_cell(index)
        shown = text(grid, column, row, 28)
        wanted = [city_row(index, m, header_date, missing) for m in moments]
        expect(shown in wanted, f"city row {index}: {shown!r}, wanted {wanted[0]!r}")
        stripe = GREY if row % 2 else DARK_GREY
        found = colours(grid, column, row, 28)
        expect(found == {(curses_colour(stripe), curses_colour(BLACK))},
               f"city row {index}: colours {found}")


def clock_in_zone(tz, machine_zone, moment, zone_directory):
    """The environment of a program whose clock starts at the moment, on the zone files given
    (empty: the system's)."""
    # libfaketime reads its start in the TZ given.
    start = moment.astimezone(zoneinfo.ZoneInfo(machine_zone))
    return {**faked_clock(start), "TZ": tz, "TZDIR": zone_directory}


def true_zones(tz, machine_zone, moment, slim_files):
    def case(tmux, program):
        slim = slim_zone_files(os.path.join(tmux.directory, "slim")) if slim_files else ""
        environment = clock_in_zone(tz, machine_zone, moment, slim)
        tmux.start_program(program, 80, 25, environment=environment, arguments=["--true-zones"])
        grid = overview_complete(tmux)
        try:
            check_rows(grid, machine_zone, moment)
        except Failure as failure:
            raise Failure(f"TZ={tz!r}, {moment}, slim {slim_files}: {failure}\n{show(grid)}")
        expect(tmux.file("status") is None, f"TZ={tz!r}: the program still runs")
        expect(tmux.file("stderr") == "", f"TZ={tz!r}: stderr {tmux.file('stderr')!r}")
    return case


def berlin_header(count):
    """A sound Europe/Berlin with one count of its first header replaced."""
    data = bytearray(open(os.path.join(ZONEINFO, "Europe/Berlin"), "rb").read())
    data[count:count + 4] = b"\x7f\xff\xff\xff" if count == 32 else bytes(4)
    return bytes(data)


def berlin_version_1():
    """Europe/Berlin as a version 1 file: its first block alone, with the version byte 0."""
    data = open(os.path.join(ZONEINFO, "Europe/Berlin"), "rb").read()
    isut, isstd, leaps, times, types, chars = struct.unpack(">6l", data[20:44])
    return data[:4] + b"\0" + data[5:44 + times * 5 + types * 6 + chars + leaps * 8 + isstd + isut]


DAMAGED = "is damaged: {}: "
UNUSABLE = "cannot be used: {}: "

# What replaces Europe/Berlin in a copy of the zones, and the end of the line that says so.
DAMAGED_BERLIN = [
    ("random bytes", bytes(range(7, 256, 3)) * 4, DAMAGED + "no TZif header, not a zone file"),
    ("20 bytes of text", b"this is no zone file", DAMAGED + "no TZif header, not a zone file"),
    ("2^31 - 1 changes", berlin_header(32), DAMAGED + "less data than its header counts"),
    ("zero time types", berlin_header(36), DAMAGED + "no local time types"),
    ("a directory", None, DAMAGED + "a directory"),
    ("version 1", berlin_version_1(),
     UNUSABLE + "a version 1 file, which has no rule for the years after its list"),
    ("leap seconds", open(os.path.join(ZONEINFO, "right/Europe/Berlin"), "rb").read(),
     UNUSABLE + "leap-second zone files are not supported"),
]


def copy_zones(directory, zones):
    """A zone directory of the named zones, copied from the system's."""
    for zone in zones:
        os.makedirs(os.path.dirname(os.path.join(directory, zone)), exist_ok=True)
        shutil.copy(os.path.join(ZONEINFO, zone), os.path.join(directory, zone))
    return directory


PLACE_ZONES = [zone for _, zone in CITIES]

# Zone directories with some zones only: the zones there (Africa/Abidjan, which Africa/Dakar
# links to, in place of Dakar), the places shown without a time and the line on standard error.
MISSING_ZONES = [
    (["Africa/Abidjan"] + [z for z in PLACE_ZONES if z != "Africa/Dakar"], [], ""),
    ([z for z in PLACE_ZONES if z != "Asia/Tehran"], ["Asia/Tehran"],
     "stundenring: time zone Asia/Tehran is missing: there is no {}/Asia/Tehran (tzdata, "
     "TZDIR); its place shows no time\n"),
]


def case_damaged_zones(tmux, program):
    for number, (zones, missing, line) in enumerate(MISSING_ZONES):
        directory = os.path.join(tmux.directory, f"missing{number}")
        os.mkdir(directory)
        run = Tmux(directory)
        zone_directory = copy_zones(os.path.join(directory, "zoneinfo"), zones)
        try:
            run.start_program(program, 80, 25,
                              environment=clock_in_zone("UTC", "UTC", MOMENT, zone_directory),
                              arguments=["--true-zones"])
            grid = overview_complete(run)
            try:
                check_rows(grid, "UTC", MOMENT, missing)
            except Failure as failure:
                raise Failure(f"without {missing or 'Africa/Dakar'}: {failure}\n{show(grid)}")
            expect(run.file("status") is None, f"without {missing}: the program still runs")
            expect(run.file("stderr") == line.format(zone_directory),
                   f"without {missing}: stderr {run.file('stderr')!r}")
        finally:
            run.kill()

    zones = copy_zones(os.path.join(tmux.directory, "zoneinfo"), PLACE_ZONES)
    berlin = os.path.join(zones, "Europe/Berlin")
    for what, data, verdict in DAMAGED_BERLIN:
        if os.path.isdir(berlin):
            os.rmdir(berlin)
        else:
            os.remove(berlin)
        if data is None:
            os.mkdir(berlin)
        else:
            with open(berlin, "wb") as f:
                f.write(data)
        done = subprocess.run(DROP_CLOCK_RIGHT + [program, "--true-zones", "--terminal"],
                              env={**os.environ, "TZDIR": zones}, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=30)
        line = f"stundenring: time zone Europe/Berlin {verdict.format(berlin)}\n"
        expect((done.returncode, done.stderr, done.stdout) == (2, line, ""),
               f"{what}: status {done.returncode}, stderr {done.stderr!r}")


if __name__ == "__main__":
    sys.exit(run_case({**{f"true_zones.{name}": true_zones(*zone)
                          for name, zone in MACHINE_ZONES.items()},
                       "damaged_zones": case_damaged_zones}, Tmux, "stundenring-zones-", __doc__))
