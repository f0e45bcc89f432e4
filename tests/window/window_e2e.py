#!/usr/bin/env python3
"""The real program in a window on a private Xvfb display: its pictures, keys, break and close;
and on private weston compositors, Wayland alone.

Usage: window_e2e.py PROGRAM REFERENCE SEND_WM_DELETE CASE, where CASE is one of the names in
CASES, no_display, forced, silent_displays, wayland_headless or wayland_window; REFERENCE writes the virtual machine's screens, SEND_WM_DELETE
closes a window as a window manager's close button does. CASE "look" writes a screenshot of the
overview as window.png, for a person to look at.

The program always runs without the right to set the clock.
"""

import contextlib
import os
import random
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_bus import MockTimedated, PrivateBus, bus_python  # noqa: E402
from real_program import (DROP_CLOCK_RIGHT, NO_SYSTEM_BUS, Failure, children, expect,  # noqa: E402
                          end_server, running, silent_x11_listener, start_xvfb, wait_for,
                          without_clock_right)

HERE = os.path.dirname(os.path.abspath(__file__))
# For the sanitizer build: leaks inside the X and SDL libraries that the program cannot free.
LEAK_OPTIONS = "suppressions={}:print_suppressions=0".format(os.path.join(HERE, "lsan.supp"))
# 1280x1024 holds the picture twice (1280x960), so the window must open at that size.
SCREEN = (1280, 1024)
WINDOW = (1280, 960)
EGA_PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
BROWN = 6
COLUMNS, CELL_WIDTH = 80, 8
NO_MACHINE = ("stundenring: Laufzeitfehler 61: weder grafische Anzeige noch Terminal gefunden / "
              "runtime error 61: found neither a graphical display nor a terminal\n")
DISPLAY_LOST_STATUS = 129
DISPLAY_LOST = ("stundenring: Verbindung zur grafischen Anzeige verloren / "
                "lost the connection to the graphical display\n")

# Cells compared with the virtual machine's screen, as (row, first column, last column) from 1.
# The date and time in row 1 come from the real clock and are left out, as are the city rows of
# the live overview.
TITLE_AND_RULES = [(1, 1, 56), (2, 1, 80), (22, 1, 80), (23, 1, 80)]
# The date and time screen's title and explanation, which do not depend on the clock.
EXPLANATION = [(1, 1, 56)] + [(row, 1, 80) for row in range(2, 13)]
WHOLE_SCREEN = [(1, 1, 56)] + [(row, 1, 80) for row in range(2, 26)]
OWN_TIME_RUN = TITLE_AND_RULES + [(4, 1, 80)]


# --- Pictures --------------------------------------------------------------------------------

class Shot:
    """An xwd dump of a 24-bit window: its size and its pixels as 0xRRGGBB numbers."""

    def __init__(self, data):
        header = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = header[0], header[4], header[5]
        depth, byte_order, bits_per_pixel, self.bytes_per_line = (header[3], header[7],
                                                                  header[11], header[12])
        # xwd writes 32-bit pixels, or packs them in 3 bytes once a window installed a colormap.
        expect(depth == 24 and bits_per_pixel in (24, 32) and byte_order == 0,
               "xwd: {} bits a pixel at depth {}, byte order {}".format(bits_per_pixel, depth,
                                                                       byte_order))
        self.pixel_bytes = bits_per_pixel // 8
        self.pixels = bytes(memoryview(data)[header_size + 12 * header[19]:])

    def shows(self, colour):
        """Whether any pixel has this (r, g, b) colour. A search of the raw bytes, quick enough
        for a loaded machine to catch a short moment; across two pixels the bytes could only
        match where a pixel's padding byte is not 0 or a colour outside the palette shows."""
        r, g, b = colour
        return bytes([b, g, r]) in self.pixels

    def row(self, y):
        start, size = y * self.bytes_per_line, self.pixel_bytes
        line = self.pixels[start:start + size * self.width]
        return [int.from_bytes(line[x:x + 3], "little") for x in range(0, len(line), size)]

    def rgb_rows(self):
        return [[(p >> 16, p >> 8 & 0xFF, p & 0xFF) for p in self.row(y)]
                for y in range(self.height)]


def write_png(path, shot):
    rows = shot.rgb_rows()
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", shot.width, shot.height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_pgm(path):
    """The reference screen: (height, rows of palette indices)."""
    with open(path, "rb") as source:
        data = source.read()
    # Three header lines as window_reference writes them; the pixels may start with blanks.
    magic, size, _, pixels = data.split(b"\n", 3)
    width, height = (int(n) for n in size.split())
    expect(magic == b"P5" and width == 640, "reference {}: not a 640-wide PGM".format(path))
    return height, [list(pixels[y * 640:(y + 1) * 640]) for y in range(height)]


def picture_rect(width, height):
    """Where the 4:3 picture sits in the window, as the window machine places it."""
    if width * 480 > height * 640:
        picture_width = height * 640 // 480
        return (width - picture_width) // 2, 0, picture_width, height
    picture_height = width * 480 // 640
    return 0, (height - picture_height) // 2, width, picture_height


def window_point(shot, x, y, framebuffer_height):
    """The window pixel in the middle of those that show a framebuffer pixel."""
    left, top, picture_width, picture_height = picture_rect(shot.width, shot.height)
    return (left + (2 * x + 1) * picture_width // (2 * 640),
            top + (2 * y + 1) * picture_height // (2 * framebuffer_height))


def framebuffer_from_shot(shot, framebuffer_height):
    """The window's picture scaled back to framebuffer pixels as palette indices (-1: none)."""
    index = {r << 16 | g << 8 | b: i for i, (r, g, b) in enumerate(EGA_PALETTE)}
    xs = [window_point(shot, x, 0, framebuffer_height)[0] for x in range(640)]
    result = []
    for y in range(framebuffer_height):
        row = shot.row(window_point(shot, 0, y, framebuffer_height)[1])
        result.append([index.get(row[x], -1) for x in xs])
    return result


def mismatches(shown, reference, cells):
    """The cells of the ranges whose pixels differ, as 'row:column' texts."""
    reference_height, expected = reference
    cell_height = 14 if reference_height == 350 else 16
    found = []
    for row, first, last in cells:
        for column in range(first, last + 1):
            x0, y0 = (column - 1) * CELL_WIDTH, (row - 1) * cell_height
            if any(shown[y][x] != expected[y][x]
                   for y in range(y0, y0 + cell_height) for x in range(x0, x0 + CELL_WIDTH)):
                found.append("{}:{}".format(row, column))
    return found


# --- The display and the program -------------------------------------------------------------

def environment(display, **extra):
    """This environment with only the X display `display`; xdotool types UTF-8 under C.UTF-8."""
    result = {k: v for k, v in os.environ.items()
              if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    result.update(DISPLAY=display, LC_ALL="C.UTF-8")
    result.update(extra)
    return result


class Display:
    """A private Xvfb server on the first free display number, with a German keyboard map.

    The map holds "ä" for the whole test. xdotool would otherwise type it by mapping a spare
    key code for a moment and restoring the map right after, and a program slow to read the
    key (the sanitizer build on a busy machine) would look it up in the restored map."""

    def __init__(self, screen=SCREEN):
        self.screen = screen

    def __enter__(self):
        self.server, self.name = start_xvfb(self.screen)
        try:
            self.run("setxkbmap", "de")
        except (subprocess.SubprocessError, OSError):
            self.__exit__()
            raise
        return self

    def __exit__(self, *exception):
        end_server(self.server)

    def environment(self, **extra):
        return environment(self.name, **extra)

    def run(self, *command):
        return subprocess.run(command, env=self.environment(), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30, check=True).stdout.decode()


def audio_environment(path):
    """Audio into a file when a test listens, else into nothing; never a real device."""
    if path is None:
        return {"SDL_AUDIODRIVER": "dummy"}
    return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": path}


def beeps_in(path):
    """How many samples of the beep's square wave (16-bit, amplitude 6000) the file holds."""
    with open(path, "rb") as source:
        data = source.read()
    samples = memoryview(data[:len(data) // 2 * 2]).cast("h")
    return sum(1 for s in samples if s in (6000, -6000))


class Program:
    """The program on a display, its window and its pictures."""

    def __init__(self, display, program, send_wm_delete, references, audio=None, arguments=(),
                 extra_environment=None, system_bus=NO_SYSTEM_BUS):
        self.display = display
        self.send_wm_delete = send_wm_delete
        self.audio = audio
        self.references = references
        self.process = subprocess.Popen(
            without_clock_right(system_bus) + [program, *arguments],
            env=display.environment(LSAN_OPTIONS=LEAK_OPTIONS, **audio_environment(audio),
                                    **(extra_environment or {})),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            self.window = self.find_window()
        except Failure:
            self.process.kill()
            self.process.wait()
            raise

    def find_window(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure("the program ended at once: {}".format(self.finish(0)))
            found = subprocess.run(["xdotool", "search", "--name", "^STUNDENRING$"],
                                   env=self.display.environment(), capture_output=True).stdout
            if found.split():
                return found.split()[0].decode()
            time.sleep(0.05)
        raise Failure("no window called STUNDENRING")

    def shot(self):
        dump = subprocess.run(["xwd", "-silent", "-id", self.window],
                              env=self.display.environment(), capture_output=True, timeout=30)
        expect(dump.returncode == 0, "xwd failed: " + dump.stderr.decode())
        return Shot(dump.stdout)

    def keys(self, *names):
        self.display.run("xdotool", "key", "--delay", "30", *names)

    def type(self, text, delay_ms=30):
        self.display.run("xdotool", "type", "--delay", str(delay_ms), text)

    def wait_for_screen(self, name, cells, timeout=15.0):
        """Waits until the cells show what the virtual machine shows; the time it took."""
        reference = read_pgm(os.path.join(self.references, name + ".pgm"))
        begun = time.monotonic()
        while True:
            shot = self.shot()
            differ = mismatches(framebuffer_from_shot(shot, reference[0]), reference, cells)
            if not differ:
                return time.monotonic() - begun
            if time.monotonic() - begun > timeout:
                path = os.path.abspath("window_e2e_{}.png".format(name))
                write_png(path, shot)
                raise Failure("screen {}: cells {} differ; the window is in {}".format(
                    name, " ".join(differ[:20]), path))
            time.sleep(0.05)

    def click(self, window_x, window_y):
        """A left click at a pixel of the window."""
        self.display.run("xdotool", "mousemove", "--window", self.window, str(window_x),
                         str(window_y), "click", "1")

    def close(self):
        subprocess.run([self.send_wm_delete, self.window], env=self.display.environment(),
                       check=True, timeout=30)

    def finish(self, timeout=10.0):
        """Waits for the end: (exit status, stderr)."""
        try:
            _, stderr = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            _, stderr = self.process.communicate()
            raise Failure("the program did not end; stderr: " + stderr.decode())
        return self.process.returncode, stderr.decode()

    def expect_end(self, status, timeout=10.0, stderr=""):
        returned, said = self.finish(timeout)
        expect((returned, said) == (status, stderr),
               "ended with status {} (not {}), stderr: {!r}".format(returned, status, said))


def start_own_time_run(program):
    """From the overview: menu item 2 with 05:07 as the own time."""
    program.keys("space", "2")
    program.type("05")
    program.keys("Return")
    program.type("07")
    program.keys("Return")


class WindowManager:
    """openbox on the display, with a configuration of its own: it keeps a window's minimum
    size and gives full screen, which the bare X server does neither of."""

    def __init__(self, display, folder):
        self.display = display
        self.folder = folder

    def __enter__(self):
        ready = os.path.join(self.folder, "openbox-ready")
        home = {"HOME": self.folder, "XDG_CONFIG_HOME": self.folder}
        self.process = subprocess.Popen(
            ["openbox", "--startup", "touch " + ready], env=self.display.environment(**home),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__()
                raise Failure("openbox did not start")
            time.sleep(0.05)
        return self

    def __exit__(self, *exception):
        self.process.terminate()
        self.process.wait()


# --- Reading the digits ----------------------------------------------------------------------

def source_span(index, source, target):
    """The framebuffer lines picture line `index` shows and their weights in 256ths, as the
    window machine works them out: nearest when enlarged, the area covered when shrunk."""
    if target >= source:
        step = (source << 16) // target
        return (step // 2 + step * index) >> 16, [256]
    begin = index * source
    end = begin + source
    first = begin // target
    weights, given, line = [], 0, first
    while line * target < end:
        share = ((min(end, (line + 1) * target) - begin) * 256 + source // 2) // source
        weights.append(share - given)
        given = share
        line += 1
    return first, weights


# The time fields of the overview's city rows, as (first, last) columns from 1.
TIME_FIELDS = [(22, 26), (66, 70)]


def overview_times(shot, references):
    """The times the city rows of the overview show, read from the window's picture: each cell
    of a time field is the glyph (a digit, the point or a blank) whose picture, drawn as the
    window machine draws it at this size, is nearest to the window's pixels. A list of
    (reference time, time read) for every field, or a text saying what could not be read."""
    height, pixels = read_pgm(os.path.join(references, "overview_whole.pgm"))
    with open(os.path.join(references, "overview_whole.txt")) as source:
        lines = source.read().split("\n")
    cell_height = 14
    # The glyphs as masks, and each field's colours, from the virtual machine's screen.
    glyphs, fields = {}, []
    for row, line in enumerate(lines[:height // cell_height]):
        for first, last in TIME_FIELDS:
            text = line[first - 1:last]
            if len(text) != last - first + 1 or "." not in text:
                continue
            colours = set()
            for offset, character in enumerate(text):
                x0, y0 = (first - 1 + offset) * CELL_WIDTH, row * cell_height
                cell = [pixels[y0 + y][x0:x0 + CELL_WIDTH] for y in range(cell_height)]
                background = cell[0][0]
                glyphs[character] = [[p != background for p in r] for r in cell]
                colours |= {p for r in cell for p in r}
            background = pixels[row * cell_height][(first - 1) * CELL_WIDTH]
            foreground = (colours - {background} or {background}).pop()
            fields.append((row, first, text, foreground, background))
    left, top, width, picture_height = picture_rect(shot.width, shot.height)
    columns = [source_span(x, 640, width) for x in range(width)]
    rows = [source_span(y, height, picture_height) for y in range(picture_height)]

    def inside(spans, start, size):
        return [i for i, (first, weights) in enumerate(spans)
                if first >= start and first + len(weights) <= start + size]

    found = []
    for row, first, reference, foreground, background in fields:
        ys = inside(rows, row * cell_height, cell_height)
        read = ""
        for offset in range(len(reference)):
            x0 = (first - 1 + offset) * CELL_WIDTH
            xs = inside(columns, x0, CELL_WIDTH)
            shown = [[shot.row(top + y)[left + x] for x in xs] for y in ys]
            errors = []
            for character, mask in glyphs.items():
                error = 0
                for j, y in enumerate(ys):
                    y_first, y_weights = rows[y]
                    for i, x in enumerate(xs):
                        x_first, x_weights = columns[x]
                        sums = [0, 0, 0]
                        for dy, wy in enumerate(y_weights):
                            for dx, wx in enumerate(x_weights):
                                lit = mask[y_first + dy - row * cell_height][x_first + dx - x0]
                                rgb = EGA_PALETTE[foreground if lit else background]
                                for channel in range(3):
                                    sums[channel] += wy * wx * rgb[channel]
                        pixel = shown[j][i]
                        for channel, shift in enumerate((16, 8, 0)):
                            error = max(error, abs(((sums[channel] + 32768) >> 16) -
                                                   (pixel >> shift & 0xFF)))
                errors.append((error, character))
            # The largest difference of a pixel, against the contrast of the field's colours: a
            # point is two framebuffer pixels, and the blank differs from it there only, by at
            # least 0.4 of the contrast when a window pixel covers 1.2 framebuffer pixels.
            errors.sort()
            (best, character), (second, _) = errors[0], errors[1]
            contrast = max(abs(a - b) for a, b in zip(EGA_PALETTE[foreground],
                                                      EGA_PALETTE[background]))
            if best > contrast * 0.05 or second < contrast * 0.3:
                return "row {} column {}: no glyph fits ({} for {!r}, then {})".format(
                    row + 1, first + offset, best, character, second)
            read += character
        found.append((reference, read))
    return found


def times_agree(found):
    """Whether the times read are those of the reference moved by the same whole hours and
    minutes, as the fixed offsets of the places make them; else what is wrong."""
    if isinstance(found, str):
        return found
    moves = set()
    for reference, read in found:
        try:
            hour, minute = (int(n) for n in read.strip().split("."))
            reference_hour, reference_minute = (int(n) for n in reference.strip().split("."))
        except ValueError:
            return "{!r} is no time".format(read)
        if hour > 23 or minute > 59:
            return "{!r} is no time".format(read)
        moves.add(((hour - reference_hour) % 24, minute))
    return "" if len(moves) == 1 else "the places disagree: {}".format(
        " ".join(read for _, read in found))


# --- Cases -----------------------------------------------------------------------------------

def case_screens(program):
    """The overview, the menu and an umlaut in the line input look as on the virtual machine;
    the close button ends the program from the prompt."""
    shot = program.shot()
    width, height = shot.width, shot.height
    expect((width, height) == WINDOW, "the window is {}x{}, not {}x{}".format(
        width, height, *WINDOW))
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("2", "adiaeresis")
    program.wait_for_screen("own_time", WHOLE_SCREEN)
    program.close()
    program.expect_end(0)


def case_alt_digits(program):
    """Alt and Ctrl with a digit are no digits: in the menu Alt+0 does not end the program nor
    Alt+1 or Alt+2 leave it, and in a prompt Ctrl+1 and Alt+1 type nothing."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("alt+0", "alt+1", "alt+2", "ctrl+0", "ctrl+1")
    time.sleep(0.5)
    expect(program.process.poll() is None, "Alt+0 or Ctrl+0 ended the program")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("2", "ctrl+1", "alt+1", "ctrl+2", "alt+9")
    program.type("ä")
    program.wait_for_screen("own_time", WHOLE_SCREEN)
    program.close()
    program.expect_end(0)


def case_keys_before_box(program):
    """Keys typed while lp runs come before its box opens: the box stays until Return."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("4")
    time.sleep(0.5)
    program.keys("Return", "Escape", "space")
    reference = read_pgm(os.path.join(program.references, "menu.pgm"))

    def box_shows():
        shown = framebuffer_from_shot(program.shot(), reference[0])
        return bool(mismatches(shown, reference, [(row, 1, 80) for row in range(10, 16)]))
    deadline = time.monotonic() + 20
    while not box_shows():
        expect(time.monotonic() < deadline, "no box over the menu after lp failed")
        time.sleep(0.05)
    time.sleep(1)
    expect(box_shows(), "the keys typed before the box opened closed it")
    program.keys("Return")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.close()
    program.expect_end(0)


def case_break(program):
    """Ctrl+Break ends a 21-second own-time run at once; keys typed meanwhile overflow the
    keyboard buffer, which beeps; SIGTERM then ends the program."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    start_own_time_run(program)
    program.wait_for_screen("own_time_run", OWN_TIME_RUN)
    program.type("x" * 80, delay_ms=2)  # nobody reads keys during the run
    program.wait_for_screen("own_time_run", OWN_TIME_RUN, timeout=0)
    program.keys("ctrl+Pause")
    took = program.wait_for_screen("overview", TITLE_AND_RULES, timeout=5)
    expect(took < 3, "the overview came back after {:.1f} s".format(took))
    program.process.send_signal(signal.SIGTERM)
    program.expect_end(-signal.SIGTERM)
    # At 22050 samples a second, one beep of 100 ms is 2205 samples.
    expect(beeps_in(program.audio) >= 2205, "no beep sounded")


def case_farewell(program):
    """After a squeeze to 1x1 the picture comes back letterboxed in a window of another shape,
    and stays so when full screen is asked for without a window manager to give it; a click in
    a bar is nothing, a click on the farewell box's button ends the program."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.display.run("xdotool", "windowsize", program.window, "1", "1")
    time.sleep(0.3)
    program.display.run("xdotool", "windowmove", program.window, "0", "0")
    program.display.run("xdotool", "windowsize", program.window, str(SCREEN[0]), str(SCREEN[1]))
    # Without a window manager there is no full screen: the keys leave the picture as it is.
    program.keys("F11", "alt+Return")
    time.sleep(0.3)
    program.wait_for_screen("overview", TITLE_AND_RULES)
    shot = program.shot()
    _, top, _, picture_height = picture_rect(shot.width, shot.height)
    expect((shot.width, shot.height) == SCREEN and top > 0, "the window did not take the screen")
    bars = list(range(top)) + list(range(top + picture_height, shot.height))
    expect(all(p == 0 for y in bars for p in shot.row(y)), "the bars are not black")

    program.keys("space", "0")
    program.wait_for_screen("farewell", WHOLE_SCREEN)
    with open(os.path.join(program.references, "farewell_button.txt")) as source:
        column, row = (int(n) for n in source.read().split())
    # The middle of the button's four cells, and the same place in the bar above the picture.
    x, y = window_point(shot, (column - 1) * CELL_WIDTH + 16, (row - 1) * 14 + 7, 350)
    program.click(x, top // 2)
    time.sleep(0.5)
    expect(program.process.poll() is None, "a click in the bar ended the program")
    program.click(x, y)
    program.expect_end(0)


def case_close(program):
    """The close button ends the program during the intro."""
    deadline = time.monotonic() + 10
    while not program.shot().shows(EGA_PALETTE[BROWN]):
        expect(time.monotonic() < deadline, "no intro")
        time.sleep(0.02)
    program.close()
    program.expect_end(0, timeout=5)


def case_bad_input(program):
    """Exposes while the intro draws, then resizes, exposes and full-screen keys while the rows
    of an own-time run are printed, leave no stale pixel: the whole picture ends as the virtual
    machine's, letterboxed in black."""
    deadline = time.monotonic() + 10
    while not any(BROWN in row for row in framebuffer_from_shot(program.shot(), 480)):
        expect(time.monotonic() < deadline, "no intro")
        time.sleep(0.02)
    def expose():
        # Mapped again, the window is exposed whole; without a window manager it must be given
        # the keyboard again.
        program.display.run("xdotool", "windowunmap", program.window)
        program.display.run("xdotool", "windowmap", program.window)
        program.display.run("xdotool", "windowfocus", program.window)

    for _ in range(3):
        expose()
    program.wait_for_screen("overview", TITLE_AND_RULES)
    start_own_time_run(program)
    # The run prints a row a pass, 3.6 s for all 22: everything below happens meanwhile.
    for width, height in [(1000, 700), (1, 1), (1280, 1024), (640, 480), (1919, 1000)]:
        program.display.run("xdotool", "windowsize", program.window, str(width), str(height))
        program.keys("F11", "alt+Return", "F11")
        expose()
    program.display.run("xdotool", "windowsize", program.window, "1100", "900")
    program.wait_for_screen("own_time_run_whole", WHOLE_SCREEN, timeout=10)
    shot = program.shot()
    _, top, _, picture_height = picture_rect(shot.width, shot.height)
    expect((shot.width, shot.height) == (1100, 900), "the window is {}x{}".format(
        shot.width, shot.height))
    bars = list(range(top)) + list(range(top + picture_height, shot.height))
    expect(all(p == 0 for y in bars for p in shot.row(y)), "the bars are not black")
    program.close()
    program.expect_end(0)


def fake_lp(directory, script):
    """A PATH whose lp is this shell script."""
    os.makedirs(os.path.join(directory, "bin"), exist_ok=True)
    path = os.path.join(directory, "bin", "lp")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script + "\n")
    os.chmod(path, 0o755)
    return {"PATH": os.path.dirname(path) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}


def case_close_while_printing(program):
    """While an lp that hangs runs, the window still takes its events: the close button ends
    the program, and lp with it."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("4")
    deadline = time.monotonic() + 10
    while not children(program.process.pid):
        expect(time.monotonic() < deadline, "lp did not start")
        time.sleep(0.02)
    lp = children(program.process.pid)[0]
    time.sleep(0.5)
    begun = time.monotonic()
    program.close()
    program.expect_end(0, timeout=5)
    took = time.monotonic() - begun
    print("the program ended {:.0f} ms after the close".format(1000 * took))
    # Far below the 5 s after which lp is given up anyway: the end did not wait for lp.
    expect(took < 2.5, "the end waited {:.1f} s for lp".format(took))
    expect(not os.path.exists("/proc/{}".format(lp)), "lp still runs")


def case_clock_set_pending(program):
    """While timedated has not answered a set of the clock (as while the desktop's password
    dialog is open), the window goes on: it paints itself anew after an expose and a resize,
    and SIGTERM ends the program at once, without waiting for the answer."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("3")
    program.wait_for_screen("date_time", EXPLANATION)
    program.type("24.12.1995")
    program.keys("Return")
    program.type("18:30:00")
    program.keys("Return")
    wait_for("the set of the date asked for", program.timedated.set_time_calls, 10)
    program.display.run("xdotool", "windowunmap", program.window)
    program.display.run("xdotool", "windowmap", program.window)
    program.display.run("xdotool", "windowsize", program.window, "1000", "750")
    program.wait_for_screen("date_time", EXPLANATION)
    shot = program.shot()
    expect((shot.width, shot.height) == (1000, 750), "the window is {}x{}".format(
        shot.width, shot.height))
    expect(len(program.timedated.set_time_calls()) == 1, "the date's set was answered")
    sent = time.monotonic()
    program.process.send_signal(signal.SIGTERM)
    program.expect_end(-signal.SIGTERM, timeout=SILENT_BOUND_S)
    took = time.monotonic() - sent
    print("SIGTERM while the set waits for its answer: ended after {:.0f} ms".format(1000 * took))
    # Far below the 60 s the answer takes: the end did not wait for it.
    expect(took < 2.5, "the end waited {:.1f} s".format(took))


def case_display_gone(program):
    """The X server going away under the window ends the program at once with status 129 and
    one line of its own, also from a prompt; a SIGPIPE before that does not end it."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space", "2")
    program.wait_for_screen("own_time", TITLE_AND_RULES)  # the prompt, nothing typed yet
    program.process.send_signal(signal.SIGPIPE)
    time.sleep(0.3)
    expect(program.process.poll() is None, "SIGPIPE ended the window")
    program.display.server.kill()
    program.display.server.wait()
    program.expect_end(DISPLAY_LOST_STATUS, timeout=5, stderr=DISPLAY_LOST)


class DisplayProxy:
    """The display seen through a relay on a display number of its own, which can make the
    server go away as a writer meets it: the program's connections stay open but are read no
    more, so its next write fails before any read could notice the end. The number is the first
    free one from far above those Xvfb -displayfd takes, on the abstract socket Xlib tries
    first."""

    def __init__(self, display):
        self.display = display
        self.gone = threading.Event()
        self.connections = []

    def __enter__(self):
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        number = 40000 + os.getpid() % 10000
        while True:
            try:
                if not os.path.exists("/tmp/.X11-unix/X{}".format(number)):
                    self.listener.bind("\0/tmp/.X11-unix/X{}".format(number))
                    break
            except OSError:
                pass
            number += 1
        self.listener.listen(8)
        self.name = ":{}".format(number)
        threading.Thread(target=self.accept, daemon=True).start()
        return self

    def __exit__(self, *exception):
        self.gone.set()
        self.listener.close()
        for client, server in self.connections:
            client.close()
            server.close()

    def accept(self):
        while not self.gone.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect("/tmp/.X11-unix/X" + self.display.name[1:])
            self.connections.append((client, server))
            for source, target in ((client, server), (server, client)):
                threading.Thread(target=self.relay, args=(source, target), daemon=True).start()

    def relay(self, source, target):
        # Nothing is passed on once the server is gone, not even the end of its connection.
        while not self.gone.is_set():
            try:
                data = source.recv(65536)
                if not data or self.gone.is_set():
                    return
                target.sendall(data)
            except OSError:
                return

    def go_away(self):
        """The server ends; the program's writes fail with EPIPE from now on."""
        self.gone.set()
        for client, server in self.connections:
            client.shutdown(socket.SHUT_RD)
            server.close()
        self.display.server.kill()
        self.display.server.wait()


def case_display_gone_in_the_intro(program):
    """The X server going away while the intro's wipe presents every frame, the program's next
    write meeting the closed connection: it ends as a lost display, status 129 and its line."""
    # A point of the hand from the middle upwards: black once the wipe has begun, while the
    # ring further out is still brown. A shot too late for the wipe still finds the overview
    # presenting each second, which writes as well.
    hand = (300, 190)
    deadline = time.monotonic() + 20
    while True:
        shot = program.shot()
        x, y = window_point(shot, *hand, 480)
        if shot.shows(EGA_PALETTE[BROWN]) and shot.row(y)[x] == 0:
            break
        expect(program.process.poll() is None and time.monotonic() < deadline, "no intro")
    program.proxy.go_away()
    program.expect_end(DISPLAY_LOST_STATUS, timeout=5, stderr=DISPLAY_LOST)


def case_display_gone_while_printing(program):
    """The X server going away while lp runs: the program ends as a lost display, lp with it."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.keys("space")
    program.wait_for_screen("menu", WHOLE_SCREEN)
    program.keys("4")
    deadline = time.monotonic() + 10
    while not children(program.process.pid):
        expect(time.monotonic() < deadline, "lp did not start")
        time.sleep(0.02)
    lp = children(program.process.pid)[0]
    program.display.server.kill()
    program.display.server.wait()
    program.expect_end(DISPLAY_LOST_STATUS, timeout=5, stderr=DISPLAY_LOST)
    # Killed on the way out; whoever adopts it reaps it in its own time.
    wait_for("lp to end", lambda: not running(lp), 10)


def case_display_gone_at_the_end(program):
    """The server and the program told to end at the same moment: the program ends, whichever
    comes first, rather than waiting in SDL for an answer from a server that is gone."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.process.terminate()
    program.display.server.terminate()
    returned, said = program.finish(timeout=5)
    expect((returned, said) in ((-signal.SIGTERM, ""), (DISPLAY_LOST_STATUS, DISPLAY_LOST)),
           "ended with status {}, stderr: {!r}".format(returned, said))


def case_window_forced(program):
    """--window opens the window as the automatic choice does (started with it, see main)."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.close()
    program.expect_end(0)


def case_small_window(program):
    """A window manager asked for a window smaller than 640x480 gives at least 640x480: the
    window keeps its minimum size, and the picture in it reads as on the virtual machine."""
    for asked, expected in [((900, 400), (900, 480)), ((300, 200), (640, 480))]:
        program.display.run("xdotool", "windowsize", program.window, *map(str, asked))
        deadline = time.monotonic() + 15
        while True:
            shot = program.shot()
            if (shot.width, shot.height) == expected:
                break
            expect(time.monotonic() < deadline, "asked for {}x{}, the window is {}x{}".format(
                *asked, shot.width, shot.height))
            time.sleep(0.05)
        program.wait_for_screen("overview", TITLE_AND_RULES)
    program.close()
    program.expect_end(0)


def case_small_screen(program):
    """On an 800x480 screen with a window manager, the window opens at 4:3 with its title bar
    and borders inside the screen, and may not be made smaller than that."""
    screen_width, screen_height = SCREENS["small_screen"]

    def geometry():
        """The window's inside as (x, y, width, height) on the screen, and its frame's
        (left, right, top, bottom)."""
        shown = program.display.run("xwininfo", "-id", program.window)
        values = {}
        for line in shown.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        inside = tuple(int(values[key]) for key in ("Absolute upper-left X",
                                                     "Absolute upper-left Y", "Width", "Height"))
        extents = program.display.run("xprop", "-id", program.window, "_NET_FRAME_EXTENTS")
        frame = tuple(int(n) for n in extents.split("=")[1].split(",")) if "=" in extents \
            else (0, 0, 0, 0)
        return inside, frame

    def fits(inside, frame):
        (x, y, width, height), (left, right, top, bottom) = inside, frame
        return (top > 0 and x - left >= 0 and y - top >= 0 and
                x + width + right <= screen_width and y + height + bottom <= screen_height and
                abs(width * 3 - height * 4) < 4)
    deadline = time.monotonic() + 15
    while not fits(*geometry()):
        expect(time.monotonic() < deadline, "the window and its frame {} {} do not fit "
               "{}x{} at 4:3".format(*geometry(), screen_width, screen_height))
        time.sleep(0.1)
    (_, _, width, height), _ = geometry()
    print("the window opened at {}x{}".format(width, height))
    program.display.run("xdotool", "windowsize", program.window, "300", "200")
    time.sleep(0.5)
    (_, _, shrunk_width, shrunk_height), _ = geometry()
    expect((shrunk_width, shrunk_height) == (width, height),
           "made {}x{}, smaller than it opened".format(shrunk_width, shrunk_height))
    program.close()
    program.expect_end(0)


def case_small_display(program):
    """Full screen on an 800x400 display shrinks the picture below one window pixel a
    framebuffer pixel in width: every digit of the overview can still be read, and the times
    read are those of the places."""
    program.keys("F11")
    deadline = time.monotonic() + 30
    while True:
        shot = program.shot()
        found = overview_times(shot, program.references) \
            if (shot.width, shot.height) == (800, 400) else "the window is {}x{}".format(
                shot.width, shot.height)
        wrong = times_agree(found)
        if not wrong:
            break
        if time.monotonic() > deadline:
            path = os.path.abspath("window_e2e_small_display.png")
            write_png(path, shot)
            raise Failure("{}; the window is in {}".format(wrong, path))
        time.sleep(0.2)
    expect(len(found) == 22, "{} places read, not 22".format(len(found)))
    program.close()
    program.expect_end(0)


def case_foreign_video_driver(program):
    """SDL_VIDEODRIVER=dummy would open a window nobody sees: the automatic choice sets it
    aside with one line and opens the window on the display."""
    program.wait_for_screen("overview", TITLE_AND_RULES)
    program.close()
    program.expect_end(0, stderr="stundenring: SDL_VIDEODRIVER=dummy zeigt kein Fenster und "
                       "bleibt unbeachtet / shows no window and is ignored\n")


def case_look(program):
    program.wait_for_screen("overview", TITLE_AND_RULES)
    time.sleep(4)  # a few more cities
    write_png("window.png", program.shot())
    print(os.path.abspath("window.png"))
    program.close()
    program.expect_end(0)


def no_display(executable):
    """A display that does not answer, and no terminal: runtime error 61, said once."""
    # Far above the numbers Xvfb -displayfd takes for the other tests, counting from 0.
    number = 60000 + os.getpid() % 5000
    while os.path.exists("/tmp/.X11-unix/X{}".format(number)):
        number += 1
    finished = subprocess.run(
        DROP_CLOCK_RIGHT + [executable],
        env=environment(":{}".format(number), LSAN_OPTIONS=LEAK_OPTIONS),
        stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    expect((finished.returncode, finished.stderr.decode()) == (61, NO_MACHINE),
           "status {}, stderr {!r}".format(finished.returncode, finished.stderr.decode()))


# Far below the tests' own time limit; the program gives a display 2 s to answer.
SILENT_BOUND_S = 20


class TalkingListener:
    """A loopback listener as DISPLAY that answers every connection's first message with these
    bytes, all at once, and then says nothing more until the client goes."""

    def __init__(self, answer):
        self.answer = answer
        self.listener, self.name = silent_x11_listener()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                try:
                    connection.recv(64)
                    connection.sendall(self.answer)
                    while connection.recv(4096):
                        pass
                except OSError:
                    pass

    def close(self):
        self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()


def silent_displays(executable):
    """Displays that take the connection and never answer: a loopback listener as DISPLAY, a
    stopped Xvfb, a listening socket as WAYLAND_DISPLAY; and listeners that answer as no X
    server does and then say nothing (an SSH server, random bytes, the first 8 bytes of an
    accepted set-up promising 1020 more), where Xlib would wait for ever. Each counts as not
    answering after a short wait at most: runtime error 61 naming it, as the automatic choice
    without a terminal and with --window; an ending signal meanwhile ends the program at
    once."""
    unusable = "stundenring: Laufzeitfehler 61: Fenster nicht nutzbar ("
    listener, tcp_display = silent_x11_listener()
    stopped, stopped_display = start_xvfb((640, 480))
    stopped.send_signal(signal.SIGSTOP)
    runtime_dir = tempfile.mkdtemp(prefix="stundenring-wayland-")
    wayland = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    wayland.bind(os.path.join(runtime_dir, "wayland-silent"))
    wayland.listen(4)
    on_wayland = {"DISPLAY": None, "WAYLAND_DISPLAY": "wayland-silent",
                  "XDG_RUNTIME_DIR": runtime_dir}
    byte_order = "<" if sys.byteorder == "little" else ">"
    talkers = [("SSH server", TalkingListener(b"SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n")),
               ("random bytes", TalkingListener(random.Random(34).randbytes(32768))),
               ("a set-up's first 8 bytes",
                TalkingListener(struct.pack(byte_order + "BBHHH", 1, 0, 11, 0, 255)))]
    try:
        for name, display, changes, silent in [
                ("loopback listener", tcp_display, {}, "DISPLAY=" + tcp_display),
                ("stopped Xvfb", stopped_display, {}, "DISPLAY=" + stopped_display),
                ("silent Wayland socket", "", on_wayland, "WAYLAND_DISPLAY=wayland-silent")] + [
                    (name, talker.name, {}, "DISPLAY=" + talker.name)
                    for name, talker in talkers]:
            for arguments in ([], ["--window"]):
                begun = time.monotonic()
                status, said = run_once(executable, display, arguments, changes)
                took = time.monotonic() - begun
                print("{} {}: ended after {:.1f} s".format(name, arguments, took))
                expect(status == 61 and said.startswith(unusable) and
                       silent + " does not answer" in said and said.count("\n") == 1,
                       "{} {}: status {}, stderr {!r}".format(name, arguments, status, said))
                expect(took < SILENT_BOUND_S, "{}: {:.1f} s".format(name, took))
        # An ending signal while the program waits for the answer.
        for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            env = environment(tcp_display, LSAN_OPTIONS=LEAK_OPTIONS)
            process = subprocess.Popen(DROP_CLOCK_RIGHT + [executable, "--window"], env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            listener.settimeout(SILENT_BOUND_S)
            connection, _ = listener.accept()
            sent = time.monotonic()
            process.send_signal(signal_number)
            try:
                process.wait(SILENT_BOUND_S)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise Failure("{} did not end the program".format(signal_number.name))
            connection.close()
            print("{} while waiting for the display: ended after {:.0f} ms".format(
                signal_number.name, 1000 * (time.monotonic() - sent)))
            expect(process.returncode == -signal_number, "{}: status {}".format(
                signal_number.name, process.returncode))
    finally:
        listener.close()
        for _, talker in talkers:
            talker.close()
        wayland.close()
        shutil.rmtree(runtime_dir)
        stopped.send_signal(signal.SIGCONT)
        stopped.kill()
        stopped.wait()


def signal_case(signal_number):
    """SIGTERM, SIGINT and SIGHUP end the program the clean way, and then the process by that
    signal, as in the terminal: a shell sees 128 + its number. A SIGALRM from outside ends it
    at once by SIGALRM, as its default action would."""
    def case(program):
        program.wait_for_screen("overview", TITLE_AND_RULES)
        program.process.send_signal(signal_number)
        program.expect_end(-signal_number)
    return case


def display_stopped_case(signal_number):
    """The X server stopped under the window: SIGTERM, SIGINT and SIGHUP still end the
    program at once, and the process by that signal, as when the display answers."""
    def case(program):
        program.wait_for_screen("overview", TITLE_AND_RULES)
        program.display.server.send_signal(signal.SIGSTOP)
        try:
            sent = time.monotonic()
            program.process.send_signal(signal_number)
            program.expect_end(-signal_number, timeout=SILENT_BOUND_S)
            print("{} with the X server stopped: ended after {:.0f} ms".format(
                signal_number.name, 1000 * (time.monotonic() - sent)))
        finally:
            program.display.server.send_signal(signal.SIGCONT)
    return case


def changed_environment(display, changes, **extra):
    """The program's environment on the X display with the changes (None unsets)."""
    env = environment(display, LSAN_OPTIONS=LEAK_OPTIONS, SDL_AUDIODRIVER="dummy", **extra)
    for name, value in (changes or {}).items():
        env.pop(name, None)
        if value is not None:
            env[name] = value
    return env


def run_once(executable, display, arguments, changes=None):
    """The program without a terminal, in this environment with the changes (None unsets):
    (exit status, stderr)."""
    env = changed_environment(display, changes)
    finished = subprocess.run(DROP_CLOCK_RIGHT + [executable, *arguments], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return finished.returncode, finished.stderr.decode()


def forced(executable):
    """--window and --terminal insist on their presentation and say why it cannot open; a
    truncated window module is refused before it is loaded, as a missing one is; a Wayland
    display whose socket cannot be found is not asked, and a display that refuses the program
    leaves no text of the display libraries on stderr."""
    unusable = "stundenring: Laufzeitfehler 61: Fenster nicht nutzbar ("
    with Display() as display, tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "stundenring")
        shutil.copy(executable, copy)
        with open(os.path.join(os.path.dirname(executable), "stundenring-window.so"), "rb") as f:
            module = f.read()
        # A copy cut in half, as an interrupted copy or a full disk leaves it; loading it
        # would fault on the first missing page.
        with open(os.path.join(folder, "stundenring-window.so"), "wb") as f:
            f.write(module[:len(module) // 2])
        no_runtime_dir = {"WAYLAND_DISPLAY": "wayland-0", "XDG_RUNTIME_DIR": None}
        cases = [
            ("damaged module", copy, display.name, [], {}, (61, NO_MACHINE), None),
            ("damaged module, --window", copy, display.name, ["--window"], {}, None,
             "a segment beyond the file's end (truncated)"),
            ("--window without a display", executable, "", ["--window"], {}, None,
             "(no display named in DISPLAY or WAYLAND_DISPLAY)"),
            ("--terminal without a terminal", executable, display.name, ["--terminal"], {},
             (61, "stundenring: Laufzeitfehler 61: Terminal nicht nutzbar (standard input and "
                  "output are no terminal) / runtime error 61: cannot use the terminal "
                  "(standard input and output are no terminal)\n"), None),
            ("Wayland without XDG_RUNTIME_DIR", executable, "", [], no_runtime_dir,
             (61, NO_MACHINE), None),
            ("Wayland without XDG_RUNTIME_DIR, --window", executable, "", ["--window"],
             no_runtime_dir, None, "(WAYLAND_DISPLAY without a usable XDG_RUNTIME_DIR)"),
        ]
        # A display that wants a cookie the program does not have, as after su or sudo.
        cookie_file = os.path.join(folder, "server.auth")
        with open(cookie_file, "wb") as f:
            f.write(struct.pack(">H", 0xFFFF) + b"".join(
                struct.pack(">H", len(part)) + part
                for part in (b"", b"", b"MIT-MAGIC-COOKIE-1", os.urandom(16))))
        locked, locked_name = start_xvfb((640, 480), ["-auth", cookie_file])
        no_cookie = {"XAUTHORITY": os.path.join(folder, "none")}
        cases += [
            ("refused by the display", executable, locked_name, [], no_cookie,
             (61, NO_MACHINE), None),
            ("refused by the display, --window", executable, locked_name, ["--window"],
             no_cookie, None, "(SDL_Init: "),
        ]
        try:
            for name, program, display_name, arguments, changes, whole, part in cases:
                status, said = run_once(program, display_name, arguments, changes)
                if whole is not None:
                    expect((status, said) == whole, "{}: status {}, stderr {!r}".format(
                        name, status, said))
                else:
                    expect(status == 61 and said.startswith(unusable) and part in said and
                           said.count("\n") == 1 and said.endswith("\n"),
                           "{}: status {}, stderr {!r}".format(name, status, said))
        finally:
            locked.kill()
            locked.wait()


# --- Wayland ---------------------------------------------------------------------------------

# EGA colours the overview shows and weston's desktop does not: the title's cyan, and the
# farewell box's yellow.
CYAN, YELLOW = EGA_PALETTE[3], EGA_PALETTE[14]


def wayland_globals(path, timeout=20.0):
    """The interfaces a Wayland compositor's registry names, read as the program's probe reads
    them (get_registry, sync, then the messages up to the sync's done), once it accepts
    clients."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            client.settimeout(max(deadline - time.monotonic(), 0.1))
            client.connect(path)
            break
        except OSError:
            client.close()
            expect(time.monotonic() < deadline, "no Wayland compositor at " + path)
            time.sleep(0.05)
    with client:
        client.sendall(struct.pack("=6I", 1, 12 << 16 | 1, 2, 1, 12 << 16 | 0, 3))
        received, found = b"", []
        while True:
            try:
                chunk = client.recv(4096)
            except socket.timeout:
                raise Failure("the compositor did not answer")
            expect(chunk, "the compositor closed the connection")
            received += chunk
            while len(received) >= 8:
                sender, size_opcode = struct.unpack("=2I", received[:8])
                size, opcode = size_opcode >> 16, size_opcode & 0xFFFF
                expect(size >= 8, "the compositor sent no Wayland message")
                if len(received) < size:
                    break
                if (sender, opcode) == (3, 0):
                    return found
                if (sender, opcode) == (2, 0):
                    length, = struct.unpack("=I", received[12:16])
                    found.append(received[16:16 + length - 1].decode())
                received = received[size:]


class Weston:
    """weston on a socket of its own in a runtime folder of its own (mode 0700, as a session's
    is), with no configuration read, no idle lock, on the backend given."""

    def __init__(self, backend, x_display=None):
        self.backend = backend
        self.x_display = x_display
        self.socket_name = "stundenring-e2e-{}".format(os.getpid())

    def __enter__(self):
        self.runtime_dir = tempfile.mkdtemp(prefix="stundenring-wayland-")
        os.chmod(self.runtime_dir, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        options = ["--use-pixman"]
        if self.x_display:
            env["DISPLAY"] = self.x_display
            options += ["--width=1024", "--height=768"]
        self.process = subprocess.Popen(
            ["weston", "--backend=" + self.backend, "--socket=" + self.socket_name,
             "--no-config", "--idle-time=0",
             "--log=" + os.path.join(self.runtime_dir, "weston.log"), *options],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        try:
            self.interfaces = wayland_globals(os.path.join(self.runtime_dir, self.socket_name))
        except Failure:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exception):
        end_server(self.process)
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    def changes(self):
        """What the program's environment needs for this compositor alone."""
        return {"DISPLAY": None, "WAYLAND_DISPLAY": self.socket_name,
                "XDG_RUNTIME_DIR": self.runtime_dir,
                # The program never needs the system bus here: one that is not there.
                "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime_dir, "none")}


def in_a_terminal(executable, changes):
    """The program with a pseudo-terminal as standard input and output and standard error
    apart: (its first line on standard error, whether the terminal showed the overview's
    title, its exit status after SIGTERM)."""
    import pty
    import termios
    leader, follower = pty.openpty()
    termios.tcsetwinsize(follower, (25, 80))
    process = subprocess.Popen(DROP_CLOCK_RIGHT + [executable],
                               env=changed_environment("", changes, TERM="xterm"), stdin=follower,
                               stdout=follower, stderr=subprocess.PIPE, start_new_session=True)
    os.close(follower)

    def read_terminal():
        try:
            return os.read(leader, 65536)
        except OSError:  # EIO once the program has closed its side
            return b""
    shown, said = b"", b""
    try:
        deadline = time.monotonic() + 20
        while b"STUNDENRING" not in shown or b"\n" not in said:
            left = deadline - time.monotonic()
            expect(left > 0 and process.poll() is None,
                   "no overview in the terminal; stderr {!r}".format(said.decode()))
            ready, _, _ = select.select([leader, process.stderr], [], [], left)
            if leader in ready:
                shown += read_terminal()
            if process.stderr in ready:
                said += os.read(process.stderr.fileno(), 4096)
        process.send_signal(signal.SIGTERM)
        while process.poll() is None and time.monotonic() < deadline:
            ready, _, _ = select.select([leader], [], [], 0.1)
            if ready and not read_terminal():  # the restore's bytes, so that it never blocks
                break
        said += process.stderr.read()
        return said.decode(), b"STUNDENRING" in shown, process.wait(10)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stderr.close()
        os.close(leader)


def wayland_headless(executable, send_wm_delete):
    """weston's headless backend offers no seat, and SDL's Wayland driver would crash on it:
    the program names what it lacks in one line and falls back to the terminal, or ends with
    runtime error 61 without one or with --window. With an X display that answers as well, the
    window opens there."""
    with Weston("headless-backend.so") as weston:
        print("weston headless offers: " + " ".join(weston.interfaces))
        expect("wl_seat" not in weston.interfaces, "weston's headless backend has a seat now")
        name = "WAYLAND_DISPLAY=" + weston.socket_name
        why = "{} offers no wl_seat, which SDL needs".format(name)
        unusable = ("stundenring: Laufzeitfehler 61: Fenster nicht nutzbar ({0}) / runtime "
                    "error 61: cannot use the window ({0})\n".format(why))
        for arguments in ([], ["--window"]):
            result = run_once(executable, "", arguments, weston.changes())
            expect(result == (61, unusable), "{}: status {}, stderr {!r}".format(
                arguments, *result))
        said, shown, status = in_a_terminal(executable, weston.changes())
        expect(said == "stundenring: die grafische Anzeige {} bietet kein wl_seat, das SDL "
               "braucht: läuft im Terminal / the graphical display {} offers no wl_seat, which "
               "SDL needs: running in the terminal\n".format(name, name) and shown,
               "in a terminal: stderr {!r}, overview shown: {}".format(said, shown))
        expect(status == -signal.SIGTERM, "in a terminal: status {} after SIGTERM".format(status))
        # As in a desktop session with XWayland: DISPLAY answers, and the window opens there.
        with Display() as display:
            changes = dict(weston.changes(), DISPLAY=display.name)
            program = Program(display, executable, send_wm_delete, None,
                              extra_environment=changes)
            try:
                program.close()
                program.expect_end(0)
            finally:
                if program.process.poll() is None:
                    program.process.kill()
                    program.process.wait()


def wayland_window(executable):
    """On a compositor with a seat (weston on an Xvfb display, which feeds it the X server's
    keyboard), the window opens on Wayland alone, shows the picture, and keys reach it: Space
    and 0 open the farewell box, Return ends the program."""
    server, x_display = start_xvfb((1024, 768))
    try:
        with Weston("x11-backend.so", x_display) as weston:
            expect(set(weston.interfaces) >= {"wl_compositor", "wl_shm", "wl_seat",
                                              "xdg_wm_base"},
                   "weston on X11 offers " + " ".join(weston.interfaces))

            def screen():
                dump = subprocess.run(["xwd", "-silent", "-root"], env=environment(x_display),
                                      capture_output=True, timeout=30, check=True)
                return Shot(dump.stdout)

            def wait_for(colour, what):
                deadline = time.monotonic() + 20
                while not screen().shows(colour):
                    expect(time.monotonic() < deadline and process.poll() is None,
                           "no {} on weston's output".format(what))
                    time.sleep(0.05)

            def keys(*names):
                subprocess.run(["xdotool", "mousemove", "512", "384", "key", "--delay", "100",
                                *names], env=environment(x_display), timeout=30, check=True)

            expect(not screen().shows(CYAN) and not screen().shows(YELLOW),
                   "weston's desktop shows the colours the test looks for")
            # In the sanitizer build, without its leak check: SDL's Wayland driver leaves memory
            # of libdecor, libwayland-client and the GL driver it unloads at SDL_Quit, which
            # the leak report can no longer name or tell from the program's own.
            asan = (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
            process = subprocess.Popen(DROP_CLOCK_RIGHT + [executable],
                                       env=changed_environment("", weston.changes(),
                                                               ASAN_OPTIONS=asan),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            try:
                wait_for(CYAN, "overview")
                keys("space", "0")
                wait_for(YELLOW, "farewell box")
                keys("Return")
                _, said = process.communicate(timeout=10)
                expect((process.returncode, said) == (0, b""),
                       "ended with status {}, stderr {!r}".format(process.returncode, said))
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
    finally:
        server.terminate()
        server.wait()


CASES = {"screens": case_screens, "alt_digits": case_alt_digits,
         "keys_before_box": case_keys_before_box, "break": case_break, "farewell": case_farewell,
         "close": case_close, "close_while_printing": case_close_while_printing,
         "clock_set_pending": case_clock_set_pending,
         "display_gone": case_display_gone,
         "display_gone_at_the_end": case_display_gone_at_the_end,
         "display_gone_in_the_intro": case_display_gone_in_the_intro,
         "display_gone_while_printing": case_display_gone_while_printing,
         "window_forced": case_window_forced,
         "signal_sigterm": signal_case(signal.SIGTERM),
         "signal_sigint": signal_case(signal.SIGINT),
         "signal_sighup": signal_case(signal.SIGHUP),
         "signal_sigalrm": signal_case(signal.SIGALRM),
         "display_stopped_sigterm": display_stopped_case(signal.SIGTERM),
         "display_stopped_sigint": display_stopped_case(signal.SIGINT),
         "display_stopped_sighup": display_stopped_case(signal.SIGHUP),
         "bad_input": case_bad_input, "small_window": case_small_window,
         "small_screen": case_small_screen, "small_display": case_small_display,
         "foreign_video_driver": case_foreign_video_driver,
         "look": case_look}
# Cases on a display of another size than SCREEN, and those with a window manager. The wipe is
# caught on a small screen, whose shots are quick.
SCREENS = {"small_display": (800, 400), "small_screen": (800, 480),
           "display_gone_in_the_intro": (640, 480)}
WITH_WINDOW_MANAGER = {"small_window", "small_display", "small_screen"}
# Cases whose program sees the display through a DisplayProxy, as program.proxy.
PROXIED = {"display_gone_in_the_intro"}
# Cases whose program is started with arguments.
ARGUMENTS = {"window_forced": ["--window"]}
# Cases with more in the environment.
ENVIRONMENTS = {"foreign_video_driver": {"SDL_VIDEODRIVER": "dummy"}}
# Cases with a timedated on a system bus of their own, and what its SetTime does: answer only
# after a minute.
TIMEDATED_CODE = {"clock_set_pending": "time.sleep(60)"}
# Cases whose lp is a script: one that never ends, one that fails after 2 s.
LP_SCRIPTS = {"close_while_printing": "exec sleep 60",
              "display_gone_while_printing": "exec sleep 60",
              "keys_before_box": "sleep 2\necho 'lp: kaputt' >&2\nexit 1"}


def main():
    executable, reference, send_wm_delete, case = sys.argv[1:5]
    if case == "no_display":
        no_display(executable)
    elif case == "forced":
        forced(executable)
    elif case == "silent_displays":
        silent_displays(executable)
    elif case == "wayland_headless":
        wayland_headless(executable, send_wm_delete)
    elif case == "wayland_window":
        wayland_window(executable)
    else:
        with contextlib.ExitStack() as stack:
            references = stack.enter_context(tempfile.TemporaryDirectory())
            display = stack.enter_context(Display(SCREENS.get(case, SCREEN)))
            if case in WITH_WINDOW_MANAGER:
                stack.enter_context(WindowManager(display, references))
            subprocess.run([reference, references], check=True, timeout=60)
            audio = os.path.join(references, "audio.raw") if case == "break" else None
            lp = LP_SCRIPTS.get(case)
            extra = dict(fake_lp(references, lp) if lp else {}, **ENVIRONMENTS.get(case, {}))
            bus = NO_SYSTEM_BUS
            timedated = None
            if case in TIMEDATED_CODE:
                bus = stack.enter_context(PrivateBus(references)).address
                timedated = stack.enter_context(
                    MockTimedated(bus_python(), bus, references, TIMEDATED_CODE[case]))
            if case in PROXIED:
                proxy = stack.enter_context(DisplayProxy(display))
                extra["DISPLAY"] = proxy.name
            program = Program(display, executable, send_wm_delete, references, audio,
                              ARGUMENTS.get(case, ()), extra, bus)
            program.timedated = timedated
            if case in PROXIED:
                program.proxy = proxy
            try:
                CASES[case](program)
            finally:
                if program.process.poll() is None:
                    program.process.kill()
                    program.process.wait()
    print("window_e2e {}: passed".format(case))

if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("window_e2e: FAILED: {}".format(failure))
        sys.exit(1)
