#!/usr/bin/env python3
"""The real program with the user's own places in tmux, its clock moved by libfaketime: a file
of five places (the same zone twice, one half an hour off, both sides of the date line) from
--places and from the user's configuration folder, their rows, markers and the empty rows, the
own time, and the printed page through a private CUPS queue; bad files, each one line and
status 2 before anything is shown.

Usage: places_e2e.py PROGRAM places.SOURCE|no_places|printed|bad_places, SOURCE one of the
names in PLACES_FROM; "printed" runs under tests/printing/with_cupsd. The program runs without
the right to set the clock.
"""

import datetime
import os
import shutil
import subprocess
import sys
import time
import zoneinfo

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from real_program import DROP_CLOCK_RIGHT, Failure, expect, faked_clock, wait_for  # noqa: E402
from tmux_e2e import (BLACK, DARK_GREY, GREY, Tmux, city_cell, colours, curses_colour,  # noqa: E402
                      run_case, show, text)

PLACES = [
    ("America/Chicago", "Oma in Chicago"),
    ("Asia/Kolkata", "Büro Delhi"),
    ("America/Chicago", "Opa"),
    ("Pacific/Kiritimati", "Kiritimati"),
    ("Pacific/Pago_Pago", "Pago Pago"),
]
PLACES_FILE = "# Meine Orte\r\n\r\n" + "".join(f"{zone}\t {label}  \r\n"
                                            for zone, label in PLACES)

# Late in the UTC day: Kolkata and Kiritimati are on the next day, Chicago and Pago Pago not.
MOMENT = datetime.datetime(2026, 3, 15, 23, 40, 5, tzinfo=datetime.timezone.utc)
BERLIN = zoneinfo.ZoneInfo("Europe/Berlin")


def place_row(index, moment, header_date):
    zone, label = PLACES[index]
    local = moment.astimezone(zoneinfo.ZoneInfo(zone))
    days = (local.date() - header_date).days
    marker = f"{days:+d}" if days else "  "
    return f"{label.ljust(20, '.')}{local.hour:>3}.{local.minute:02d}{marker}"


def environment(machine_zone, config):
    return {
        **faked_clock(MOMENT.astimezone(zoneinfo.ZoneInfo(machine_zone))),
        "TZ": machine_zone,
        "LC_ALL": "C.UTF-8",
        "XDG_CONFIG_HOME": config,
    }


def places_shown(run):
    def ready():
        grid = run.screen(80, 25)
        column, row = city_cell(4)
        return grid if text(grid, column, row, 9) == "Pago Pago" else None
    return wait_for("the five rows", ready, 30)


def check_rows(grid, moments, header_date):
    """The five rows for one of the moments, the other 17 empty, in their stripe colours."""
    for index in range(22):
        column, row = city_cell(index)
        shown = text(grid, column, row, 28)
        if index >= len(PLACES):
            expect(shown == " " * 28, f"row {index} is not empty: {shown!r}")
            continue
        wanted = [place_row(index, m, header_date) for m in moments]
        expect(shown in wanted, f"row {index}: {shown!r}, wanted {wanted[0]!r}")
        found = colours(grid, column, row, 28)
        stripe = GREY if row % 2 else DARK_GREY
        expect(found == {(curses_colour(stripe), curses_colour(BLACK))},
               f"row {index}: colours {found}")


def start(tmux, program, name, machine_zone, arguments, config=None):
    directory = os.path.join(tmux.directory, name)
    os.mkdir(directory)
    run = Tmux(directory)
    config = config or os.path.join(directory, "config")
    run.start_program(program, 80, 25, environment=environment(machine_zone, config),
                      arguments=arguments)
    return run


def write_places(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(PLACES_FILE)
    return path


def users_places(tmux):
    """A configuration folder with the user's own places file."""
    config = os.path.join(tmux.directory, "config")
    write_places(os.path.join(config, "stundenring", "places"))
    return config


# Where the places come from, each a case of its own: the machine's zone and whether they are
# the user's own file (else given by --places).
PLACES_FROM = {"given_in_utc": ("UTC", False), "users_in_tokyo": ("Asia/Tokyo", True)}


def places(name, machine_zone, users_own):
    def case(tmux, program):
        moments = [MOMENT, MOMENT + datetime.timedelta(minutes=1)]
        if users_own:
            arguments, from_config = [], users_places(tmux)
        else:
            given = write_places(os.path.join(tmux.directory, "mine.txt"))
            arguments, from_config = ["--places", given], None
        run = start(tmux, program, name, machine_zone, arguments, from_config)
        try:
            grid = places_shown(run)
            time.sleep(4)  # every row printed at least once more: the empty ones stay empty
            grid = run.screen(80, 25)
            header_date = MOMENT.astimezone(zoneinfo.ZoneInfo(machine_zone)).date()
            try:
                expect(text(grid, 57, 1, 10) == header_date.strftime("%d.%m.%Y"),
                       f"header date {text(grid, 57, 1, 10)!r}")
                check_rows(grid, moments, header_date)
            except Failure as failure:
                raise Failure(f"{name}: {failure}\n{show(grid)}")
            # The own time: Berlin's 12:00 on Berlin's date, in every place.
            run.keys("Space")
            time.sleep(0.5)
            run.literal("2")
            time.sleep(0.5)
            run.literal("12")
            run.keys("Enter")
            run.literal("00")
            run.keys("Enter")
            berlin_date = MOMENT.astimezone(BERLIN).date()
            own = datetime.datetime(berlin_date.year, berlin_date.month, berlin_date.day, 12, 0,
                                    tzinfo=BERLIN)

            def own_rows():
                grid = run.screen(80, 25)
                column, row = city_cell(4)
                return grid if text(grid, column, row, 28) == place_row(
                    4, own, header_date) else None
            grid = wait_for("the own time's rows", own_rows, 15)
            try:
                expect(text(grid, 1, 4, 40).startswith(" Angenommene Ortszeit (MEZ): 12:00"),
                       f"banner {text(grid, 1, 4, 40)!r}")
                check_rows(grid, [own], header_date)
            except Failure as failure:
                raise Failure(f"{name}, own time: {failure}\n{show(grid)}")
            expect(run.file("status") is None, f"{name}: the program ended")
            expect(run.file("stderr") == "", f"{name}: stderr {run.file('stderr')!r}")
        finally:
            run.kill()
    return case


def case_no_places(tmux, program):
    """--no-places: the old places, though the user has a file."""
    run = start(tmux, program, "no_places", "UTC", ["--no-places"], users_places(tmux))
    try:
        def old_places():
            grid = run.screen(80, 25)
            column, row = city_cell(21)
            return grid if text(grid, column, row, 6) == "Denver" else None
        grid = wait_for("the old places", old_places, 30)
        expect(text(grid, 1, 7, 8) == "New York", f"--no-places:\n{show(grid)}")
    finally:
        run.kill()


def case_printed(tmux, program):
    printed = os.environ.get("STUNDENRING_PRINT_FILE")
    expect(printed, "run under tests/printing/with_cupsd")
    given = write_places(os.path.join(tmux.directory, "mine.txt"))
    run = start(tmux, program, "printed", "UTC", ["--places", given])
    try:
        places_shown(run)
        run.keys("Space")
        time.sleep(0.5)
        run.literal("4")

        def page():
            if not os.path.exists(printed):
                return None
            with open(printed, encoding="utf-8") as f:
                content = f.read()
            return content if "\f" in content else None
        content = wait_for("the printed page", page, 30)
    finally:
        run.kill()
    lines = content.split("\n")
    header_date = MOMENT.date()
    moments = [MOMENT, MOMENT + datetime.timedelta(minutes=1)]
    expect(lines[0].startswith(" STUNDENRING" + " " * 44 + header_date.strftime("%d.%m.%Y")),
           f"title {lines[0]!r}")
    for index in range(len(PLACES)):
        # The text filter drops the blanks at a line's end, where no day is marked.
        wanted = [place_row(index, m, header_date).rstrip() for m in moments]
        expect(lines[3 + index] in wanted, f"printed row {index}: {lines[3 + index]!r}, "
               f"wanted {wanted[0]!r}\n{content}")
    expect(all(line == "" for line in lines[3 + len(PLACES):14]),
           f"rows after the places are not empty:\n{content}")
    expect(lines[15] == lines[1] == " " + "-" * 76, f"rules:\n{content}")


def bad_places(tmux):
    """What stands in the places file, and the end of the line that says what is wrong."""
    directory = os.path.join(tmux.directory, "bad")
    os.mkdir(directory)
    fifo = os.path.join(directory, "fifo")
    os.mkfifo(fifo)
    folder = os.path.join(directory, "folder")
    os.mkdir(folder)
    zones = "/usr/share/zoneinfo"
    cases = [
        ("an unknown zone", "Europe/Berlin  Berlin\nAmerica/Chikago  Oma\n",
         ":2: time zone America/Chikago is missing: there is no "
         f"{zones}/America/Chikago (tzdata, TZDIR); nearest: America/Chicago"),
        ("a label too long", "Asia/Tokyo  Tokio Hbf., Gleis 20\n",
         ":1: the label is 20 characters long, at most 19 fit"),
        ("a character the screen cannot show", "Asia/Tokyo  Ōsaka\n",
         ":1: the label has 'Ō' (U+014C), which the screen cannot show"),
        ("a line without a zone", "UTC  u\n\nÖlberg  Opa\n",
         ":3: no time zone at the start of the line"),
        ("23 places", "Asia/Kolkata  Delhi\n" * 23, ":23: more than 22 places"),
        ("none", "# none yet\n", ": no places in it"),
        ("not text", b"\x7fELF\x02\x01\x01\x00", ":1: not UTF-8 text"),
        ("huge", "#" * (64 * 1024 + 1), ": too large for a places file (more than 64 KiB)"),
    ]
    for what, content, told in cases:
        path = os.path.join(directory, what.replace(" ", "_"))
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("utf-8"))
        yield what, ["--places", path], None, f"places file {path}{told}"
    yield "a FIFO", ["--places", fifo], None, f"places file {fifo}: a FIFO, not a file"
    yield "a directory", [f"--places={folder}"], None, \
        f"places file {folder}: a directory, not a file"
    missing = os.path.join(directory, "missing")
    yield "no such file", ["--places", missing], None, \
        f"places file {missing}: there is no such file"
    # The user's own file is read as the given one is.
    config = os.path.join(directory, "config")
    os.makedirs(os.path.join(config, "stundenring", "places"))
    yield "the user's file a directory", [], config, \
        f"places file {config}/stundenring/places: a directory, not a file"


def case_bad_places(tmux, program):
    for what, arguments, config, told in bad_places(tmux):
        env = {**os.environ, "XDG_CONFIG_HOME": config or os.path.join(tmux.directory, "none")}
        env.pop("TZDIR", None)
        done = subprocess.run(DROP_CLOCK_RIGHT + [program, "--terminal", *arguments], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        stderr = done.stderr.decode("utf-8", "replace")
        expect((done.returncode, stderr, done.stdout) == (2, f"stundenring: {told}\n", b""),
               f"{what}: status {done.returncode}, stderr {stderr!r}, stdout {done.stdout!r}")
    # A file its user may not read, for a user who is not root.
    unreadable = os.path.join(tmux.directory, "unreadable")
    with open(unreadable, "w") as f:
        f.write("UTC  u\n")
    os.chmod(unreadable, 0)
    os.chmod(tmux.directory, 0o755)
    copy = os.path.join(tmux.directory, "stundenring")  # where that user may run it
    shutil.copy(program, copy)
    done = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           "--inh-caps=-all", "--bounding-set=-all", "--",
                           copy, "--terminal", "--places", unreadable],
                          env={**os.environ, "XDG_CONFIG_HOME": "/nonexistent"},
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    told = f"stundenring: places file {unreadable}: cannot be read: Permission denied\n"
    expect((done.returncode, done.stderr) == (2, told),
           f"unreadable: status {done.returncode}, stderr {done.stderr!r}")
    # --no-places passes over the user's bad file: the run goes on to look for a terminal.
    config = os.path.join(tmux.directory, "bad", "config")
    done = subprocess.run(DROP_CLOCK_RIGHT + [program, "--terminal", "--no-places"],
                          env={**os.environ, "XDG_CONFIG_HOME": config}, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=30)
    expect(done.returncode == 61 and "places" not in done.stderr,
           f"--no-places: status {done.returncode}, stderr {done.stderr!r}")


if __name__ == "__main__":
    sys.exit(run_case({**{f"places.{name}": places(name, *source)
                          for name, source in PLACES_FROM.items()},
                       "no_places": case_no_places, "printed": case_printed,
                       "bad_places": case_bad_places}, Tmux, "stundenring-places-", __doc__))
