#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs into corpus/TARGET/: the documented examples, and the
flows through the screens. The byte layouts are those that the *_fuzz.cpp files read."""

import os
import struct
import subprocess
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    directory = os.path.join(ROOT, target)
    os.makedirs(directory, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


# --- Texts read as they are -----------------------------------------------------------------

CLOCK_TEXTS = [
    "18:30:00", "18:30", "9:30", "12:3", "18.30", "25:00", "24.12.95", "24.12.1995", "1.1.2000",
    "12/24/95", "24.12.79", "29.02.1996", "29.02.1995", "24.12.195", "12", " 5", "5:", ":3", "ab",
    "", "23:59:59,99", "31.12.2099", "01.01.1980", "1830", "12:30:15,505", "24.12", "29.02.2100",
    "241295",
]
NUMBERS = [
    "-1", "$1F", "&H10", "%101", "1.5E3", "2D2", "12", " 5", "ab", "1e-5", "&O17", "&X101", "&Q7",
    "&1F", ".5", "-.5e+3", "123456789012345", "1.7976931348623157E308", "1E400", "4.9e-324",
    "0.1", "  +42x", "$FFFFFFFF", "&h7fffffff1", "1.2.3", "-", ".", "5E", "5E+", "0" * 30 + "1",
    "1" + "0" * 400, "0." + "0" * 340 + "5",
]

# --- The line editor: start length, start cursor, then keys ---------------------------------

LEFT, RIGHT, HOME, END, DEL, INS, UP, DOWN = 0x4B, 0x4D, 0x47, 0x4F, 0x53, 0x52, 0x48, 0x50


def keys(*typed):
    """Characters as they are; an int is a scan code after byte 0."""
    return b"".join(bytes([0, k]) if isinstance(k, int) else k.encode("latin-1") for k in typed)


LINE_EDITS = {
    "insert_left": bytes([0, 0]) + keys("12", LEFT, "3", "\r"),
    "full_line": bytes([255, 255]) + keys("a", INS, "b", LEFT, "c", "\x08", DEL),
    "overwrite": bytes([5, 2]) + keys(INS, "xyz", HOME, "q", END, "r", INS, "s"),
    "escape": bytes([10, 200]) + keys("\x1b", "ab", UP, "c", DOWN, "\n"),
    "edges": bytes([0, 0]) + keys("\x08", LEFT, RIGHT, DEL, "\x01", "\x7f", "\xff"),
    "typing": bytes([0, 0]) + keys("a" * 260),
}

# --- The alert box: icon, default, key, text length, shown, 8 drawing bytes, texts ----------

SHOW_WITH_RETURN = b"\x00\x03\x00\x0d\x00\x00\x00\x00"


def alert(icon, default, key, text, buttons, draw=SHOW_WITH_RETURN):
    key = ord(key) if isinstance(key, str) else key
    return (bytes([icon & 0xFF, default & 0xFF, key]) + struct.pack("<H", len(text)) +
            b"\x00" + draw + (text + buttons).encode("latin-1"))


ALERTS = {
    "farewell": alert(1, 1, "E", "Stundenring-Team|STUNDENRING Version 1,01", "ENDE"),
    "printer": alert(3, 1, " ", "Drucker nicht bereit|lp: Error - No default destination.", "OK"),
    "shortcuts": alert(2, 2, "n", "Wirklich?", "_Ja|_Nein|Ab_bruch"),
    "escaped": alert(0, 1, "a", "a\\|b|c\\\\|\\", "O_K|_"),
    "sixteen_lines": alert(1, 1, 13, "|".join(f"Zeile {i}" for i in range(16)), "OK"),
    "seventeen_lines": alert(1, 1, 13, "|".join("x" * 17), "OK"),
    "widest": alert(1, 1, 13, "w" * 73, "A|B", b"\x01\x05\x01\x00\x20\x01\x40\x00"),
    "too_wide": alert(1, 1, 13, "w" * 74, "OK"),
    "no_buttons": alert(-1, -5, 0, "nur Text", "", b"\x02\x07\x01\x00\x40\x01\x90\x00"),
    "many_buttons": alert(3, 9, "x", "x", "|".join(["ab"] * 60)),
}

# --- The terminal's translations: UTF-8 text, and key code, column, row triples -------------

def timed(data, gap=0):
    """Terminal bytes as key_table_fuzz.cpp reads them: each after a gap of `gap` quarter
    milliseconds (100 is the escape delay)."""
    return b"".join(bytes([gap, byte]) for byte in data)


KEY_TABLE = {
    "umlauts": timed("Grüße äöüß €½░".encode("utf-8")),
    "home_sequence": timed(b"\x1b[1~\x1bOH"),
    "malformed": timed(b"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xf8\x88\x80\x80\x80\xe2\x82"),
    "invalid_then_a": timed(b"\xff\x41\xc3\x41\xe2\x82\x41\xc0\x80\x41\xed\xa0\x80\x41\x80\x41"),
    "controls": timed(bytes(range(0, 0x20)) + b"\x7f"),
    "function_keys": timed(b"\x1b[11~\x1b[14~\x1bOP\x1b[[A\x1b[15;3~\x1b[1;5A\x1b\x1b[B"),
    "replies": timed(b"\x1b[?62;1c\x1b[24;1R\x1b[27;5;49~\x1b]11;rgb:0/0/0\x07\x1bP1$r0m\x1b\\"),
    "mouse": timed(b"\x1b[M 12\x1b[M#12\x1b[<0;12;3M\x1b[<0;12;3m\x1b[32;12;3M"),
    "alt_keys": timed(b"\x1b1\x1b0\x1ba\x1b\r\x1b\x1b"),
    "lone_escapes": timed(b"\x1b") + timed(b"1", 96) + timed(b"\x1b") + timed(b"1", 104) +
    timed(b"\x1b[") + timed(b"A", 120),
}

# --- The whole program: operations as in program_fuzz.cpp's Run::step -----------------------

USEFUL_KEYS = [" ", "0", "1", "2", "3", "4", "5", "9", "\r", "\x1b", "\x08", ".", ":", "/", ",",
               "a", "\x84", "LEFT", "RIGHT", "HOME", "END", "DEL", "INS", "UP", "DOWN", "F1"]
RUNS = ["1ms", "20ms", "200ms", "1s", "5s", "25s"]
OVERVIEW, INTRO = b"\x01", b"\x00"


def key(name):
    return bytes([0, USEFUL_KEYS.index(name)])


def typed(text):
    return b"".join(bytes([6, ord(c)]) for c in text)


def run(duration):
    return bytes([13, RUNS.index(duration)])


def click(x, y):
    return bytes([9]) + struct.pack("<HH", x + 20, y + 20)


BREAK, FAILING_PRINTER = b"\x0a", b"\x0b\x01"
MENU = key(" ") + run("200ms")
FLOWS = {
    "menu_overview": OVERVIEW + MENU + key("1") + run("1s"),
    "own_time": OVERVIEW + MENU + key("2") + run("200ms") + typed("05\r07\r") + run("25s") +
    run("1s"),
    "date_time": OVERVIEW + MENU + key("3") + run("200ms") + typed("24.12.1995\r18:30:00\r") +
    run("1s"),
    "date_time_refused": OVERVIEW + MENU + key("3") + run("200ms") +
    typed("29.02.1995\r25:00\r") + run("1s"),
    "print": OVERVIEW + MENU + key("4") + run("200ms") + FAILING_PRINTER + key("4") +
    run("200ms") + key("\r") + run("200ms") + key("1") + run("1s"),
    "farewell": OVERVIEW + MENU + key("0") + run("200ms") + key("\r") + run("200ms"),
    # The farewell box's button, in 640x350.
    "farewell_click": OVERVIEW + MENU + key("0") + run("200ms") + click(312, 189) + run("200ms"),
    "intro": INTRO + run("1ms") + key(" ") + run("5s"),
    "break": OVERVIEW + BREAK + run("1s") + MENU + key("2") + run("20ms") + typed("1\r2\r") +
    run("5s"),
    "wall_clock": OVERVIEW + bytes([12, 30, 11, 19, 23, 59, 58, 99]) + run("5s"),
    "editing": OVERVIEW + MENU + key("3") + run("20ms") + typed("12.") + key("LEFT") +
    key("DEL") + key("INS") + typed("x") + key("HOME") + key("\x1b") + typed("1.1.2000\r") +
    key("\r") + run("1s"),
    "flood": OVERVIEW + typed("abcdefgh" * 12) + run("5s") + key(" ") + run("1s"),
}

# --- Sleeping through quiet passes: start second and hundredths, then timed operations ------


def script_wait(ms):
    return b"\x06" + struct.pack("<I", ms * 1_000_000)


SCRIPT_KEYS = [" ", "1", "2", "4", "0", "\r", "\x1b", "a", "5", ":", "F1", "INS", "3", ".", "9"]


def script_key(*names):
    """Keys from the target's list, each typed at once."""
    return b"".join(bytes([0, SCRIPT_KEYS.index(name)]) for name in names)


def script_click(x, y):
    return b"\x03" + struct.pack("<HH", x + 20, y + 20)


DIFFERENTIAL = {
    "quiet": bytes([5, 37]) + script_wait(1400) + script_wait(1400) + script_wait(1400),
    "menu_and_back": bytes([8, 3]) + script_wait(1234) + script_key(" ") + script_wait(700) +
    script_key("1") + script_wait(1400),
    "flood": bytes([2, 99]) + script_wait(777) + bytes([2, 79]) + script_wait(1400),
    "break": bytes([9, 50]) + script_wait(1111) + b"\x04" + script_wait(1400),
    "clock_steps": bytes([0, 1]) + script_wait(555) + b"\x05" + struct.pack("<h", -1000) +
    script_wait(900) + b"\x05" + struct.pack("<h", 3000) + script_wait(1400),
    # An own time of 05:10: its banner, then a run of passes that shows it.
    "own_time": bytes([3, 20]) + script_wait(600) + script_key(" ") + script_wait(300) +
    script_key("2") + script_wait(300) + script_key("0", "5", "\r") + script_wait(300) +
    script_key("1", "0", "\r") + script_wait(1400) + script_wait(1400) + script_wait(1400),
    "print": bytes([6, 70]) + script_wait(900) + script_key(" ") + script_wait(300) +
    script_key("4") + script_wait(700) + script_key("1") + script_wait(1400) + script_wait(1400),
    # The program sets the clock to just before midnight and the overview goes on from there.
    "clock_set": bytes([4, 40]) + script_wait(600) + script_key(" ") + script_wait(300) +
    script_key("3") + script_wait(300) + script_key(*"31.12.1999\r") + script_wait(300) +
    script_key(*"23:59:59\r") + script_wait(1400) + script_wait(1400),
    # Seven own places after a script that fills the time: UTC+14, -11, +5:30, 0 twice, -3:30
    # and +9:45, across midnight.
    "own_places": bytes([5, 37]) + script_wait(1400) * 5 + bytes([7, 104, 4, 70, 48, 48, 34, 87]),
    # The farewell box's button, in 640x350; the screen stays as it was after the end.
    "farewell": bytes([7, 5]) + script_wait(800) + script_key(" ") + script_wait(300) +
    script_key("0") + script_wait(400) + script_click(312, 189) + script_wait(1400),
}

# --- Zone files: fat ones as Debian ships them (one with leap seconds), slim ones as zic makes
# them by default, and a version 1 file, the first block of a fat one alone -------------------

ZONEINFO = "/usr/share/zoneinfo"
FAT_ZONES = {"berlin_fat": "Europe/Berlin", "berlin_right": "right/Europe/Berlin"}
SLIM_ZONES = {"sydney_slim": "Australia/Sydney", "apia_slim": "Pacific/Apia"}


def version_1(fat):
    """The first block of a fat file, with the version byte 0."""
    isut, isstd, leaps, times, types, chars = struct.unpack(">6l", fat[20:44])
    size = 44 + times * 5 + types * 6 + chars + leaps * 8 + isstd + isut
    return fat[:4] + b"\0" + fat[5:size]


def zone_files():
    files = {name: open(os.path.join(ZONEINFO, zone), "rb").read()
             for name, zone in FAT_ZONES.items()}
    files["berlin_version1"] = version_1(files["berlin_fat"])
    with tempfile.TemporaryDirectory() as slim:
        subprocess.run(["zic", "-b", "slim", "-d", slim, os.path.join(ZONEINFO, "tzdata.zi")],
                       check=True, env={**os.environ, "PATH": os.environ["PATH"] + ":/usr/sbin"})
        for name, zone in SLIM_ZONES.items():
            files[name] = open(os.path.join(slim, zone), "rb").read()
    return files


def main():
    for i, text in enumerate(CLOCK_TEXTS):
        put("clock_text", f"{i:02d}", text)
    for i, text in enumerate(NUMBERS):
        put("text_to_number", f"{i:02d}", text)
    for target, inputs in [("line_editor", LINE_EDITS), ("alert_box", ALERTS),
                           ("key_table", KEY_TABLE), ("program", FLOWS),
                           ("differential", DIFFERENTIAL),
                           ("zone_file", zone_files())]:
        for name, data in inputs.items():
            put(target, name, data)


if __name__ == "__main__":
    main()
