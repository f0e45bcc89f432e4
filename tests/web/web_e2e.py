#!/usr/bin/env python3
"""The page in headless Chromium: its screens, keys, break, clock, end, its times old and true,
the visitor's own places, touch, a composing soft keyboard, scaling, sound, pastes, opening from
disk and offline, icons, new versions, bad input, and the browser's clock set under it.

Usage: web_e2e.py WEB_DIR REFERENCE CASE. WEB_DIR is what `make web` built (the page in page/,
and the test page in test-page/ whose clock starts at the time its address names); REFERENCE writes the
virtual machine's screens for the same start. CASE "look" (or "look_phone", on a phone's touch
screen at three device pixels a CSS pixel) writes a screenshot of the overview to the path in
STUNDENRING_WEB_SHOT (the README's pictures).

The page is served on 127.0.0.1 on a port the system picks; a browser cannot set the clock.
"""

import base64
import datetime
import functools
import http.server
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zoneinfo

sys.dont_write_bytecode = True  # no cache files in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..", "src", "machines", "web")  # the page's sources
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "window"))
from chromium import Browser  # noqa: E402
from real_program import Failure, expect  # noqa: E402
from window_e2e import EGA_PALETTE, mismatches, picture_rect, read_pgm  # noqa: E402

START = "24.12.1995-14:07:01"
# What `make web` writes into page/, for any static web server.
PAGE_FILES = tuple("page/" + name for name in (
    "index.html", "page.js", "places.js", "stundenring.js", "sw.js", "manifest.webmanifest",
    "stundenring.svg", "icon-192.png", "icon-512.png", "icon-maskable-512.png",
    "apple-touch-icon.png"))
VIEWPORT = (1280, 960)
VIEWPORT_PHONE = (390, 844)
REFERENCE = None  # the program that writes the reference screens
CELL_WIDTH = 8
# The ticking time in row 1 (columns 70-77) depends on when a screen is looked at; every other
# cell is compared, the date included.
ALL_BUT_TIME = [(1, 1, 69), (1, 78, 80)] + [(row, 1, 80) for row in range(2, 26)]
TITLE_AND_RULES = [(1, 1, 56), (2, 1, 80), (22, 1, 80), (23, 1, 80)]
DATE = [(1, 57, 69)]
# What a clock set moves at once: the hours and minutes of the header's time and every row (the
# header's date is read only when a screen is drawn).
SET_CLOCK_SHOWS = [(1, 1, 56), (1, 70, 74)] + [(row, 1, 80) for row in range(2, 26)]

# Keys as a keyboard sends them: key, code, text, Windows key code.
KEYS = {
    " ": (" ", "Space", " ", 32),
    "\r": ("Enter", "Enter", "\r", 13),
    "\b": ("Backspace", "Backspace", None, 8),
    "\x1b": ("Escape", "Escape", None, 27),
    "\t": ("Tab", "Tab", None, 9),
    "\u00e4": ("\u00e4", "Quote", "\u00e4", 222),
}
CTRL = 2
ALT = 1
# A browser that cannot print: the print frame has no window to print from.
REFUSE_PRINTING = """Object.defineProperty(HTMLIFrameElement.prototype, "contentWindow",
                                        {get() { return null; }}) && 1"""


def key_of(character):
    if character in KEYS:
        return KEYS[character]
    if character.isdigit():
        return character, "Digit" + character, character, ord(character)
    if character.isalpha() and character.isascii():
        return character, "Key" + character.upper(), character, ord(character.upper())
    return character, "", character, 0


def page_picture_rect(width, height):
    """Where the page puts the picture in an area of this many device pixels: filling its 4:3,
    unless that would shrink it by more than a third, when it takes a whole part of its size."""
    left, top, picture_width, picture_height = picture_rect(width, height)
    if picture_width >= 640 or picture_width * 3 >= 640 * 2 or picture_width == 0:
        return left, top, picture_width, picture_height
    part = -(-640 // picture_width)
    return (width - 640 // part) // 2, (height - 480 // part) // 2, 640 // part, 480 // part


class Server:
    """The built pages on 127.0.0.1, on a port the system picks, in a thread of this process."""

    def __init__(self, directory):
        handler = functools.partial(Quiet, directory=directory)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:{}/".format(self.httpd.server_address[1])
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


class Screen:
    """The page and what its canvas shows."""

    def __init__(self, page, references):
        self.page = page
        self.references = references

    def type(self, text):
        for character in text:
            self.page.key(*key_of(character))

    def canvas(self):
        """The canvas's pixels as palette indices, a list a row (255: no palette colour)."""
        palette = ",".join("[{},{},{}]".format(*rgb) for rgb in EGA_PALETTE)
        encoded = self.page.evaluate("""(() => {
            // Read through a copy of its own, so that the page's canvas stays as it is.
            const canvas = document.getElementById("screen");
            const copy = document.createElement("canvas");
            copy.width = canvas.width;
            copy.height = canvas.height;
            const context = copy.getContext("2d", {willReadFrequently: true});
            context.drawImage(canvas, 0, 0);
            const data = context.getImageData(0, 0, copy.width, copy.height).data;
            const index = new Map([%s].map((c, i) => [c[0] << 16 | c[1] << 8 | c[2], i]));
            const out = new Uint8Array(data.length / 4);
            for (let i = 0; i < out.length; ++i) {
                const found = index.get(data[4 * i] << 16 | data[4 * i + 1] << 8 | data[4 * i + 2]);
                out[i] = found === undefined ? 255 : found;
            }
            let text = "";
            for (let i = 0; i < out.length; i += 8192)
                text += String.fromCharCode.apply(null, out.subarray(i, i + 8192));
            return canvas.width + " " + canvas.height + " " + btoa(text);
        })()""" % palette)
        width, height, pixels = encoded.split(" ", 2)
        pixels = base64.b64decode(pixels)
        width, height = int(width), int(height)
        return height, [list(pixels[y * width:(y + 1) * width]) for y in range(height)]

    def differ(self, name, cells):
        reference = read_pgm(os.path.join(self.references, name + ".pgm"))
        height, shown = self.canvas()
        if height != reference[0]:
            return ["the canvas is {} lines high, not {}".format(height, reference[0])]
        return mismatches(shown, reference, cells)

    def wait_for(self, name, cells, timeout=20.0):
        """Waits until the cells show what the virtual machine shows; the time it took."""
        begun = time.monotonic()
        while True:
            differ = self.differ(name, cells)
            if not differ:
                return time.monotonic() - begun
            if time.monotonic() - begun > timeout:
                path = os.path.abspath("web_e2e_{}.png".format(name))
                with open(path, "wb") as out:
                    out.write(self.page.screenshot_png())
                raise Failure("screen {}: cells {} differ; the page is in {}".format(
                    name, " ".join(differ[:20]), path))
            time.sleep(0.1)

    def expect_no_console_problems(self):
        problems = self.page.console_problems()
        expect(not problems, "the page's console: " + "; ".join(problems))

    def paste(self, text):
        self.page.evaluate("""(() => {
            const data = new DataTransfer();
            data.setData("text/plain", %s);
            window.dispatchEvent(new ClipboardEvent("paste", {clipboardData: data}));
        })()""" % json.dumps(text))

    def wait_until(self, condition, failure, timeout=20.0, reload=False):
        """Waits until the expression is true in the page (reloading it between looks)."""
        deadline = time.monotonic() + timeout
        while not self.page.evaluate(condition):
            expect(time.monotonic() < deadline, failure)
            if reload:
                self.page.navigate(self.page_url)
            time.sleep(0.2)

    def wait_for_canvas_in_place(self):
        self.wait_until("(() => {{ const r = document.getElementById('screen')"
                        ".getBoundingClientRect(); return JSON.stringify([r.x, r.y, r.width, "
                        "r.height]); }})() === {}".format(json.dumps(json.dumps(
                            list(page_picture_rect(*self.area())), separators=(",", ":")))),
                        "the canvas is not placed in the page")

    def tap_key(self, label):
        """A tap in the middle of the key under the picture that reads `label`."""
        x, y = self.page.evaluate("""(() => {
            const key = [...document.querySelectorAll("#keys button")]
                .find(b => b.textContent === %s);
            const r = key.getBoundingClientRect();
            return [r.x + r.width / 2, r.y + r.height / 2];
        })()""" % json.dumps(label))
        self.page.tap(x, y)

    def area(self):
        """The size of the page's part above the line under the picture, in CSS pixels."""
        return tuple(self.page.evaluate(
            '[document.getElementById("area").clientWidth, '
            'document.getElementById("area").clientHeight]'))

    def canvas_rect(self):
        return tuple(self.page.evaluate("""(() => {
            const r = document.getElementById("screen").getBoundingClientRect();
            return [r.x, r.y, r.width, r.height];
        })()"""))


# --- Cases -----------------------------------------------------------------------------------

# The focus where keys go to the program: on the picture, or on nothing.
PROGRAM_HAS_KEYS = "[document.body, document.getElementById('screen')].includes(document.activeElement)"


def accessible(screen):
    """The accessibility tree as a screen reader gets it: (role, name, value) of each node."""
    nodes = screen.page.call("Accessibility.getFullAXTree")["nodes"]
    return [(n.get("role", {}).get("value", ""), n.get("name", {}).get("value", ""),
             n.get("value", {}).get("value", "")) for n in nodes if not n.get("ignored")]


def has_node(tree, role, name, value=None):
    return any(r == role and n == name and (value is None or v == value) for r, n, v in tree)


def expect_node(screen, role, name, value=None, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not has_node(accessible(screen), role, name, value):
        if time.monotonic() > deadline:
            found = [node for node in accessible(screen) if node[1]]
            raise Failure("no {} {!r}{} for a screen reader; it has {}".format(
                role, name, "" if value is None else " = {!r}".format(value), found[-40:]))
        time.sleep(0.1)


def spoken(screen):
    return screen.page.evaluate("window.spoken")


def expect_spoken(screen, count, part, what):
    screen.wait_until("window.spoken.length >= {}".format(count),
                      "{}: the live region said {}".format(what, spoken(screen)), timeout=10)
    said = spoken(screen)
    expect(len(said) == count and part in said[-1],
           "{}: the live region said {}, wanted {} times, the last with {!r}".format(
               what, said, count, part))


def case_reader(screen):
    """A screen reader gets the overview as a table of places and times, the menu as a list,
    each prompt as the label of a field with what was typed, the farewell box as an alert dialog;
    the live region speaks once a screen change and never for the ticking clock; the whole
    overview read aloud on request; the controls under the picture work by keyboard alone, from
    the picture and back; the overview copied as the printer gets it."""
    screen.wait_for("overview", ALL_BUT_TIME)
    expect(screen.page.evaluate(PROGRAM_HAS_KEYS), "the keys do not go to the program at the start")
    expect_node(screen, "heading", "STUNDENRING 24.12.1995 14:07")
    expect_node(screen, "rowheader", "New York")
    expect_node(screen, "cell", "8.07")
    expect_node(screen, "rowheader", "Rio de Janairo")
    expect_node(screen, "rowheader", "Denver")
    rows = [node for node in accessible(screen) if node[0] == "row"]
    expect(len(rows) == 23, "the table has {} rows, not a head and 22 places".format(len(rows)))
    screen.page.evaluate("""(() => {
        window.spoken = [];
        const live = document.getElementById("reader-live");
        new MutationObserver(() => { if (live.textContent) spoken.push(live.textContent); })
            .observe(live, {childList: true, characterData: true, subtree: true});
        return true;
    })()""")
    # Ten seconds of the ticking overview: the clock never chatters.
    time.sleep(10)
    expect(spoken(screen) == [], "the steady overview spoke: {}".format(spoken(screen)))

    # Keyboard alone: Tab to "Vorlesen", Enter and Space press it, and never reach the program.
    for _ in range(8):
        screen.type("\t")
        if screen.page.evaluate("document.activeElement.id") == "vorlesen":
            break
    expect(screen.page.evaluate("document.activeElement.id") == "vorlesen",
           "Tab does not reach Vorlesen")
    screen.type("\r")
    expect_spoken(screen, 1, "New York 8.07", "Vorlesen by Enter")
    expect("Denver" in spoken(screen)[0], "Vorlesen left out places: {}".format(spoken(screen)))
    screen.type(" ")
    expect_spoken(screen, 2, "New York 8.07", "Vorlesen by Space")
    screen.wait_for("overview", ALL_BUT_TIME)  # the Space did not open the menu
    expect(screen.page.evaluate("getComputedStyle(document.getElementById('back')).display")
           == "block", "the page does not say how the keys reach the program again")

    # Copying: the overview as the printer gets it.
    screen.page.browser.call("Browser.grantPermissions", {
        "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"],
        "origin": screen.server.url.rstrip("/")})
    screen.type("\t")
    expect(screen.page.evaluate("document.activeElement.id") == "kopieren",
           "Tab does not reach the copy control")
    screen.type("\r")
    expect_spoken(screen, 3, "kopiert", "copying")
    copied = screen.page.evaluate("navigator.clipboard.readText()")
    lines = copied.split("\n")
    expect(lines[0].startswith(" STUNDENRING") and "24.12.1995   14:07:" in lines[0] and
           lines[3].startswith("New York............  8.07") and
           "Nairobi............." in lines[3] and lines[13].startswith("Johannesburg") and
           len(lines) == 17, "the copied overview: {!r}".format(copied))

    # Back to the picture by keyboard: Space opens the menu again.
    for _ in range(8):
        if screen.page.evaluate("document.activeElement.id") == "screen":
            break
        screen.page.key("Tab", "Tab", None, 9, 8)  # Shift+Tab
    expect(screen.page.evaluate("document.activeElement.id") == "screen",
           "Shift+Tab does not lead back to the picture")
    screen.type(" ")
    screen.wait_for("menu", ALL_BUT_TIME)
    expect_spoken(screen, 4, "Auswahlmenue", "the menu")
    expect_node(screen, "list", "Auswahlmenue")
    expect_node(screen, "StaticText", "0 = Programm beenden")
    items = [node for node in accessible(screen) if node[0] == "listitem"]
    expect(len(items) == 5, "the menu's list has {} items, not 5".format(len(items)))
    screen.type("3")
    expect_spoken(screen, 5, "NEUES DATUM >>>", "the date prompt")
    expect_node(screen, "textbox", "NEUES DATUM >>>", "")
    screen.type("24.12")
    expect_node(screen, "textbox", "NEUES DATUM >>>", "24.12")
    screen.type("\b\b\b\b\b\r")
    expect_spoken(screen, 6, "NEUE UHRZEIT >>", "the time prompt")
    screen.type("\r")
    screen.wait_for("overview", ALL_BUT_TIME)
    expect_spoken(screen, 7, "Menue?=LEERTASTE", "the overview again")
    screen.type(" 0")
    screen.wait_for("farewell", ALL_BUT_TIME)
    # The menu was there for less than a second: only the box that followed it is said.
    expect_spoken(screen, 8, "STUNDENRING Version 1,01", "the farewell box")
    expect_node(screen, "alertdialog", "Stundenring-Team STUNDENRING Version 1,01")
    expect_node(screen, "button", "ENDE")
    screen.type("\r")
    screen.wait_until('getComputedStyle(document.getElementById("end")).display === "block"',
                      "Return on the box did not end the program")
    screen.expect_no_console_problems()


def case_screens(screen):
    """The overview, the menu, an umlaut in the own-time entry and an own-time run look as on
    the virtual machine, in a canvas as large as the page, drawn pixel for pixel."""
    screen.wait_for("overview", ALL_BUT_TIME)
    expect(screen.canvas_rect() == page_picture_rect(*screen.area()),
           "the canvas is at {}".format(screen.canvas_rect()))
    expect(screen.page.evaluate(
        'getComputedStyle(document.getElementById("screen")).imageRendering') == "pixelated",
        "the canvas is not drawn pixelated")
    screen.type(" ")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.type("2\u00e4")
    screen.wait_for("own_time", ALL_BUT_TIME)
    screen.type("\b05\r07\r")
    screen.wait_for("own_time_run", ALL_BUT_TIME)
    screen.expect_no_console_problems()


def case_clock(screen):
    """Menu item 3 takes a new date and time, says in a box that a browser cannot set the
    clock, and the clock stays as it was."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.type(" 3")
    time.sleep(0.5)
    screen.type("01.01.2000\r23:59:00\r")
    # The old date and time, read from the page's clock while it runs, are left out.
    screen.wait_for("cannot_set_clock",
                    [cells for cells in ALL_BUT_TIME if cells[0] not in (14, 15)])
    screen.type("\r")
    screen.wait_for("overview", ALL_BUT_TIME)
    screen.expect_no_console_problems()


def case_break(screen):
    """Ctrl+C sets the break flag without ending anything: the space bar still opens the menu,
    and an own-time run, whose pauses the flag cuts short, is over at once."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.page.key("c", "KeyC", None, 67, CTRL)
    time.sleep(0.3)
    screen.type(" ")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.type("205\r07\r")
    took = screen.wait_for("overview", ALL_BUT_TIME, timeout=10)
    expect(took < 5, "the own-time run took {:.1f} s".format(took))
    screen.expect_no_console_problems()


def case_keys(screen):
    """Keys the menu does not know, key combinations and typed-in text leave it as it is; the
    keys the browser would take (Backspace, arrows) stay in the page, the function keys but F11
    stay the browser's, Tab moves the focus; a paste types, a paste longer than the keyboard
    buffer whole."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.type(" ")
    screen.wait_for("menu", ALL_BUT_TIME)
    history = screen.page.evaluate("history.length")
    # What the page leaves to the browser: its listener after the program's sees the key's
    # default action still due.
    screen.page.evaluate("""(() => {
        window.browserKept = [];
        window.addEventListener("keydown", event => {
            if (!event.defaultPrevented) browserKept.push(event.key);
        });
    })()""")
    for name in ("ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp",
                 "PageDown", "Insert", "Delete", "F1", "F5", "F10", "F12"):
        screen.page.key(name, name)
    for name in ("Backspace", "Escape"):
        screen.page.key(name, name)
    for character in "xyz\u00e4\u00df\u20ac!":
        screen.type(character)
    for modifiers in (CTRL, ALT, CTRL | ALT, 4, 8):
        screen.page.key("x", "KeyX", None, 88, modifiers)
    screen.page.key("Shift", "ShiftLeft", None, 16, 8)
    screen.page.call("Input.insertText", {"text": "5 pasted \u00fc\u00f6 \U0001F600"})
    screen.wait_for("menu", ALL_BUT_TIME, timeout=5)
    function_keys = ["F{}".format(n) for n in range(1, 13) if n != 11]
    for name in function_keys:
        screen.page.key(name, name)
    kept = screen.page.evaluate("browserKept")
    expect([k for k in kept if re.fullmatch("F[0-9]+", k)] ==
           ["F1", "F5", "F10", "F12"] + function_keys,
           "the function keys the browser kept: {}".format(kept))
    expect(not any(k in kept for k in ("ArrowLeft", "Home", "Backspace", "Escape", "y")),
           "the page left the browser keys it uses: {}".format(kept))
    screen.wait_for("menu", ALL_BUT_TIME, timeout=5)
    expect(screen.page.evaluate(PROGRAM_HAS_KEYS), "the focus moved away from the picture")
    expect(screen.page.evaluate("history.length") == history, "a key left the page")
    # Tab is the browser's: the focus moves to the picture, on to the controls under it, and
    # back.
    screen.type("\t")
    expect(screen.page.evaluate("document.activeElement.id") == "screen",
           "Tab did not move the focus to the picture")
    screen.type("\t")
    expect(screen.page.evaluate("document.activeElement.tagName") == "BUTTON",
           "Tab did not move the focus on to the controls")
    screen.page.evaluate("document.activeElement.blur()")
    screen.type("2")
    time.sleep(0.3)
    screen.page.evaluate("""(() => {
        const data = new DataTransfer();
        data.setData("text/plain", "\u00e4");
        window.dispatchEvent(new ClipboardEvent("paste", {clipboardData: data}));
    })()""")
    screen.wait_for("own_time", ALL_BUT_TIME)
    screen.page.evaluate("""(() => {
        const data = new DataTransfer();
        data.setData("text/plain", "1234567890".repeat(10));
        window.dispatchEvent(new ClipboardEvent("paste", {clipboardData: data}));
    })()""")
    screen.wait_for("own_time_paste", ALL_BUT_TIME)
    screen.expect_no_console_problems()


def case_print(screen):
    """Menu item 4 hands the same page as on Linux to the browser's print dialog; a browser that
    cannot print gets the box that says so, and the menu stays."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.type(" ")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.type("4")
    deadline = time.monotonic() + 10
    printed = None
    while printed is None:
        expect(time.monotonic() < deadline, "no page reached the print dialog")
        time.sleep(0.1)
        printed = screen.page.evaluate(
            'document.querySelector("iframe")?.contentDocument?.querySelector("pre")?.textContent')
    with open(os.path.join(screen.references, "printed.txt"), encoding="utf-8") as source:
        expected = source.read()
    # The title's time is the moment of printing; the date before it is compared.
    title_end = len(" STUNDENRING") + 44 + len("24.12.1995")
    expect(printed[:title_end] == expected[:title_end] and
           printed.split("\n")[1:] == expected.split("\n")[1:],
           "printed:\n{}\nexpected:\n{}".format(printed, expected))
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.page.evaluate(REFUSE_PRINTING)
    screen.type("4")
    screen.wait_for("cannot_print", ALL_BUT_TIME)
    screen.type("\r")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.expect_no_console_problems()


def case_farewell(screen):
    """After a squeeze to 1x1 the picture comes back letterboxed in a page of another shape; the
    pointer shows only while the farewell box waits; a click in a bar is nothing, a click on its
    button ends the program; then the empty text screen shows, and the line under it starts
    the program again."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.page.resize(1, 1)
    time.sleep(0.3)
    width, height = 1400, 900
    screen.page.resize(width, height)
    time.sleep(0.3)
    left, top, picture_width, picture_height = page_picture_rect(*screen.area())
    expect(screen.canvas_rect() == (left, top, picture_width, picture_height) and left > 0,
           "the canvas is at {}".format(screen.canvas_rect()))
    cursor = 'getComputedStyle(document.getElementById("screen")).cursor'
    expect(screen.page.evaluate(cursor) == "none", "the pointer shows over the overview")
    screen.type(" 0")
    screen.wait_for("farewell", ALL_BUT_TIME)
    expect(screen.page.evaluate(cursor) == "default", "no pointer while the box waits")
    with open(os.path.join(screen.references, "farewell_button.txt")) as source:
        column, row = (int(n) for n in source.read().split())
    # The middle of the button's four cells, and the same height in the bar beside the picture.
    x = left + ((column - 1) * CELL_WIDTH + 16) * picture_width // 640
    y = top + ((row - 1) * 14 + 7) * picture_height // 350
    screen.page.click(left // 2, y)
    time.sleep(0.5)
    expect(not screen.differ("farewell", ALL_BUT_TIME), "a click in the bar changed the box")
    screen.page.click(x, y)
    deadline = time.monotonic() + 10
    while screen.page.evaluate('getComputedStyle(document.getElementById("end")).display') != \
            "block":
        expect(time.monotonic() < deadline, "no line offers a new start")
        time.sleep(0.1)
    shown_height, shown = screen.canvas()
    expect(shown_height == 400 and all(p == 0 for line in shown for p in line),
           "the end shows no empty 80x25 text screen")
    screen.expect_no_console_problems()
    screen.page.evaluate('document.querySelector("#end a").click()')
    time.sleep(0.5)
    screen.page.resize(*VIEWPORT)
    screen.wait_for("overview", TITLE_AND_RULES)


def case_twice(screen):
    """The page opened twice runs twice; the tab that was hidden shows the right time again
    as soon as it is visible."""
    screen.wait_for("overview", TITLE_AND_RULES)
    second = Screen(screen.page.browser.open(screen.page_url), screen.references)
    second.wait_for("overview", TITLE_AND_RULES)
    screen.page.call("Emulation.setFocusEmulationEnabled", {"enabled": False})
    for shown, hidden in ((second, screen), (screen, second)):
        shown.page.browser.call("Target.activateTarget", {"targetId": shown.page.target})
        time.sleep(1.5)
        shown.wait_for("overview", ALL_BUT_TIME, timeout=5)
        # The ticking time is the only thing besides: both show the same second, give or take.
        states = [shown.page.evaluate("document.visibilityState"),
                  hidden.page.evaluate("document.visibilityState")]
        expect(states == ["visible", "hidden"], "the tabs are {}".format(states))
    # Hidden for a while, its timers slowed down by the browser, then shown: the time it
    # shows moves on at once, and the passes go on at their pace, none made up for.
    screen.page.evaluate("""(() => {
        window.timers = [];
        const setTimeout = window.setTimeout;
        window.setTimeout = (f, ms) => { timers.push(performance.now()); return setTimeout(f, ms); };
    })()""")
    screen.page.browser.call("Target.activateTarget", {"targetId": second.page.target})
    time.sleep(5)
    before = screen.canvas()[1][:14]
    screen.page.browser.call("Target.activateTarget", {"targetId": screen.page.target})
    shown_at = screen.page.evaluate("performance.now()")
    deadline = time.monotonic() + 1.5  # the second that shows ticks on within a second
    while screen.canvas()[1][:14] == before:
        expect(time.monotonic() < deadline, "the time did not move on in the tab shown again")
        time.sleep(0.05)
    time.sleep(2)
    passes, elapsed_ms = screen.page.evaluate(
        "[timers.filter(t => t >= {0}).length, performance.now() - {0}]".format(shown_at))
    expect(passes <= elapsed_ms / 165 + 3,
           "{} passes in the {:.0f} ms after the tab showed".format(passes, elapsed_ms))
    screen.expect_no_console_problems()
    second.expect_no_console_problems()


# The page's clock under the test's hand: Date.now can be set, and once asked to the page's
# sleeps longer than a pass are held back, as a browser holds back a hidden tab's timers or a
# machine asleep its programs', so that only a wake of the page can end them.
HELD_SLEEPS = """
window.heldClock = {shift: 0, hold: false, held: false};
const realNow = Date.now;
Date.now = () => realNow.call(Date) + heldClock.shift;
heldClock.set = utcMs => { heldClock.shift = utcMs - realNow.call(Date); };
const realSetTimeout = window.setTimeout;
// Only the program's own sleeps are held, not the page's timers (its reader's, say).
window.setTimeout = (run, ms, ...rest) => {
    if (!heldClock.hold || ms < 500 || !new Error().stack.includes("stundenring_page_sleep"))
        return realSetTimeout(run, ms, ...rest);
    heldClock.held = true;
    return 0;
};
"""


def case_clock_set(screen):
    """A clock set during a sleep through the overview's quiet passes, seen when the page next
    wakes (for a mouse move, or shown again after it was hidden), ends that sleep: the header
    shows the new time and the rows follow from the next pass on."""
    screen.page.call("Page.addScriptToEvaluateOnNewDocument", {"source": HELD_SLEEPS})
    other = screen.page.browser.open("about:blank")
    start = datetime.datetime.strptime(START, "%d.%m.%Y-%H:%M:%S").replace(
        tzinfo=zoneinfo.ZoneInfo("Europe/Berlin"))
    set_clock = "heldClock.set({})".format(start.timestamp() * 1000)

    def show(page):
        screen.page.browser.call("Target.activateTarget", {"targetId": page.target})

    def set_and_move():
        screen.page.evaluate(set_clock)
        left, top, width, height = screen.canvas_rect()  # a move in the bars is no input
        screen.page.call("Input.dispatchMouseEvent", {"type": "mouseMoved",
                                                      "x": left + width / 2, "y": top + height / 2})

    def set_while_hidden():
        show(other)
        screen.page.evaluate(set_clock)
        show(screen.page)

    for set_and_wake in (set_and_move, set_while_hidden):
        screen.page.navigate(screen.page_url)
        show(screen.page)
        screen.wait_for("overview", TITLE_AND_RULES)
        screen.page.evaluate("heldClock.hold = true")
        screen.wait_until("heldClock.held", "the overview never slept through passes")
        set_and_wake()
        try:
            screen.wait_for("overview", SET_CLOCK_SHOWS, timeout=10)
        except Failure as failure:
            raise Failure("{}: {}".format(set_and_wake.__name__, failure))
    screen.expect_no_console_problems()


def case_berlin(screen):
    """The page as released shows Berlin's civil time for a visitor in New York: the header and
    every fixed-offset row as the virtual machine shows them at Berlin's time now; the line
    under the picture says so."""
    for attempt in range(3):  # a minute that turns between the two looks takes another
        now = datetime.datetime.now(zoneinfo.ZoneInfo("Europe/Berlin"))
        with tempfile.TemporaryDirectory() as references:
            write_references(references, now.strftime("%d.%m.%Y-%H:%M:%S"))
            berlin = Screen(screen.page, references)
            try:
                berlin.wait_for("overview", ALL_BUT_TIME, timeout=5)
                break
            except Failure:
                if attempt == 2:
                    raise
    expect(screen.page.evaluate("Intl.DateTimeFormat().resolvedOptions().timeZone") ==
           "America/New_York", "the browser is not in New York")
    expect("Berliner Zeit" in screen.page.evaluate('document.getElementById("note").textContent'),
           "the line under the picture does not name the clock")
    screen.expect_no_console_problems()


# The city table's places and their zones, as the true local times read them.
CITY_ZONES = {
    "New York": "America/New_York", "Bermudas": "Atlantic/Bermuda",
    "Rio de Janairo": "America/Sao_Paulo", "Azoren": "Atlantic/Azores", "London": "Europe/London",
    "Berlin": "Europe/Berlin", "Dakar": "Africa/Dakar", "Istanbul": "Europe/Istanbul",
    "Helsinki": "Europe/Helsinki", "Moskau": "Europe/Moscow", "Johannesburg": "Africa/Johannesburg",
    "Nairobi": "Africa/Nairobi", "Teheran": "Asia/Tehran", "Bankog": "Asia/Bangkok",
    "Peking": "Asia/Shanghai", "Tokio": "Asia/Tokyo", "Sydney": "Australia/Sydney",
    "Samoa": "Pacific/Apia", "Honolulu": "Pacific/Honolulu", "San Francisco": "America/Los_Angeles",
    "Anchorage": "America/Anchorage", "Denver": "America/Denver"}
# Instants in UTC: the north's summer, the south's, the week between America's switch and
# Europe's, and a new year that some places have reached across the date line.
TRUE_INSTANTS = ["2024-07-15 10:00", "2024-01-15 10:00", "2024-03-27 18:00", "2024-12-31 23:30"]
VISITOR_ZONES = ["America/New_York", "Asia/Tokyo"]


def case_true_times(screen):
    """With ?zeiten=echt the header shows the visitor's own time and every row its place's true
    local time with its date against the header's, as Python's zoneinfo has them, for visitors
    in two zones; the page prints what it shows, which the test reads."""
    for visitor in VISITOR_ZONES:
        with Browser(*VIEWPORT, zone=visitor) as browser:
            page = None
            for instant in TRUE_INSTANTS:
                utc = datetime.datetime.strptime(instant, "%Y-%m-%d %H:%M").replace(
                    tzinfo=datetime.timezone.utc)
                start = utc.astimezone(zoneinfo.ZoneInfo("Europe/Berlin"))
                url = "{}test-page/?zeiten=echt&start={}".format(
                    screen.server.url, start.strftime("%d.%m.%Y-%H:%M:%S"))
                if page is None:
                    page = browser.open(url)
                else:
                    page.navigate(url)
                shown = Screen(page, screen.references)
                shown.wait_for("overview", TITLE_AND_RULES)
                shown.type(" ")
                shown.wait_for("menu", TITLE_AND_RULES)
                shown.type("4")
                printed = None
                deadline = time.monotonic() + 20
                while not printed:
                    expect(time.monotonic() < deadline, "no page reached the print dialog")
                    time.sleep(0.1)
                    printed = page.evaluate('document.querySelector("iframe")?.contentDocument'
                                            '?.querySelector("pre")?.textContent')
                here = utc.astimezone(zoneinfo.ZoneInfo(visitor))
                where = "{} for a visitor in {}".format(instant, visitor)
                expect(here.strftime("%d.%m.%Y   %H:%M") in printed.split("\n")[0],
                       "{}: the header is {!r}".format(where, printed.split("\n")[0]))
                rows = dict(re.findall(r"([A-Z][A-Za-z ]*?)\.+ *(\d+\.\d\d(?:[+-]\d)?)", printed))
                expect(sorted(rows) == sorted(CITY_ZONES), "{}: rows {}".format(where, rows))
                for name, zone in CITY_ZONES.items():
                    there = utc.astimezone(zoneinfo.ZoneInfo(zone))
                    days = (there.date() - here.date()).days
                    expected = "{}.{:02d}{}".format(there.hour, there.minute,
                                                    "{:+d}".format(days) if days else "")
                    expect(rows[name] == expected, "{}: {} shows {}, not {}".format(
                        where, name, rows[name], expected))
            # Null-safe: a look may come while the page is being loaded again.
            note = '(document.getElementById("note")?.textContent ?? "")'
            expect(visitor in page.evaluate(note), "the line under the picture does not name "
                   "the visitor's zone")
            Screen(page, screen.references).expect_no_console_problems()
    # The choice is remembered: the address without it keeps the last one, and the control
    # under the picture switches.
    shown = Screen(screen.page, screen.references)
    shown.page_url = screen.page_url
    screen.page.navigate(screen.page_url + "&zeiten=echt")
    screen.page.navigate(screen.page_url)
    shown.wait_until(note + '.includes("Ihre Ortszeit")', "the true times were not remembered")
    # The control loads the page again: looks wait until it has.
    screen.page.navigated = len(screen.page.browser.events)
    screen.page.evaluate('document.getElementById("damals").click()')
    screen.page.wait_for_event("Page.loadEventFired")
    shown.wait_until('location.search.includes("zeiten=damals") && ' + note +
                     '.includes("Berliner Zeit")', "the control did not switch to the old times")
    screen.page.navigate(screen.page_url)
    shown.wait_for("overview", ALL_BUT_TIME)
    shown.expect_no_console_problems()


def case_refusals(screen):
    """A browser without time zones, without storage and whose worker cannot be installed still
    runs the page in the old times, and the line under the picture says what is missing."""
    screen.page.call("Page.addScriptToEvaluateOnNewDocument", {"source": """
        Intl.DateTimeFormat = function () { throw new RangeError("no zones"); };
        Object.defineProperty(window, "localStorage",
                              {get() { throw new DOMException("blocked", "SecurityError"); }});
        navigator.serviceWorker.register = () => Promise.reject(new Error("refused"));
    """})
    screen.page.navigate(screen.page_url + "&zeiten=echt")
    screen.wait_for("overview", ALL_BUT_TIME)
    screen.wait_until("""(() => {
        const told = document.getElementById("problems").textContent;
        return told.includes("keine Zeitzonen") && told.includes("keinen Speicher") &&
               told.includes("ohne Netz");
    })()""", "the page does not say what it cannot do")


def case_legible(screen):
    """Smaller than the framebuffer the picture is scaled smoothly (to a half on a small phone
    at one device pixel a CSS pixel), and every character of the overview, the rows' digits
    and points among them, still reads as the glyph it is; at one device pixel a framebuffer
    pixel and up it is sharp."""
    with open(os.path.join(HERE, "cell_decoder.js")) as source:
        decoder = source.read()
    height, pixels = read_pgm(os.path.join(screen.references, "overview.pgm"))
    reference = base64.b64encode(bytes(p for line in pixels for p in line)).decode()
    cells = [[row, column] for row in range(1, 26) for column in range(1, 81)
             if row != 1 or not 70 <= column <= 77]
    rendering = 'getComputedStyle(document.getElementById("screen")).imageRendering'
    for width, height_shown in ((560, 420), (390, 844), (360, 640)):
        screen.page.resize(width, height_shown)
        screen.wait_for_canvas_in_place()
        screen.wait_for("overview", ALL_BUT_TIME)
        expect(screen.page.evaluate(rendering) == "auto",
               "{}x{}: the picture is not scaled smoothly".format(width, height_shown))
        shot = base64.b64encode(screen.page.screenshot_png()).decode()
        wrong = screen.page.evaluate("({})({}, {}, {}, {}, {})".format(
            decoder, json.dumps(shot), json.dumps(reference), height,
            json.dumps(list(screen.canvas_rect())), json.dumps(cells)))
        expect(not wrong, "{}x{}: cells read wrong: {}".format(width, height_shown,
                                                                 " ".join(wrong[:20])))
    screen.page.resize(*VIEWPORT)
    screen.wait_for_canvas_in_place()
    expect(screen.page.evaluate(rendering) == "pixelated", "the large picture is not sharp")
    screen.expect_no_console_problems()


def case_touch(screen):
    """On a phone without a keyboard the picture fills the width with the keys below it; taps
    on them and the soft keyboard's text reach the menu, type an own time with an umlaut on
    the way, and end the program, which takes the keys away."""
    screen.wait_for("overview", TITLE_AND_RULES)
    left, top, width, height = screen.canvas_rect()
    expect(left == 0 and width == VIEWPORT_PHONE[0],
           "the picture does not fill the width: {}".format(screen.canvas_rect()))
    expect(screen.page.evaluate('getComputedStyle(document.getElementById("screen"))'
                                '.imageRendering') == "pixelated",
           "at three device pixels a CSS pixel the picture is not sharp")
    keys_top = screen.page.evaluate('document.getElementById("keys").getBoundingClientRect().top')
    expect(keys_top >= top + height, "the keys are not below the picture")
    screen.tap_key("Leertaste")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.tap_key("2")
    screen.tap_key("Tastatur")
    expect(screen.page.evaluate('document.activeElement.id') == "text",
           "no text field waits for the soft keyboard")
    screen.page.call("Input.insertText", {"text": "\u00e4"})
    screen.wait_for("own_time", ALL_BUT_TIME)
    screen.tap_key("\u232b")
    screen.page.call("Input.insertText", {"text": "05"})
    screen.tap_key("Eingabe")
    screen.tap_key("0")
    screen.page.call("Input.insertText", {"text": "7"})
    screen.tap_key("Eingabe")
    screen.wait_for("own_time_run", ALL_BUT_TIME)
    screen.tap_key("Esc")
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.tap_key("Leertaste")
    screen.tap_key("0")
    screen.wait_for("farewell", ALL_BUT_TIME)
    with open(os.path.join(screen.references, "farewell_button.txt")) as source:
        column, row = (int(n) for n in source.read().split())
    left, top, width, height = screen.canvas_rect()
    screen.page.tap(left + ((column - 1) * CELL_WIDTH + 16) * width / 640,
                    top + ((row - 1) * 14 + 7) * height / 350)
    screen.wait_until('getComputedStyle(document.getElementById("end")).display === "block"',
                      "no line offers a new start")
    expect(screen.page.evaluate('document.getElementById("keys").getBoundingClientRect().height')
           == 0, "the keys stay on screen after the end")
    screen.expect_no_console_problems()


def case_compose(screen):
    """A soft keyboard that composes a word shows drafts of it before it commits it: only the
    word is typed, once. Backspace in the empty field deletes, and a key tapped under the
    picture while a word is being composed comes after the word."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.tap_key("Leertaste")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.tap_key("2")
    screen.tap_key("Tastatur")

    def compose(text):
        screen.page.call("Input.imeSetComposition", {"text": text, "selectionStart": len(text),
                                                     "selectionEnd": len(text)})
    for draft in ("s", "s\u00fc", "s\u00fcd"):
        compose(draft)
    screen.page.call("Input.insertText", {"text": "s\u00fcd"})
    # A keyboard's Backspace: no key the page knows, the field asked to delete.
    screen.page.call("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Unidentified",
                                                "windowsVirtualKeyCode": 229,
                                                "commands": ["deleteBackward"]})
    screen.page.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": "Unidentified",
                                                "windowsVirtualKeyCode": 229})
    compose("d")
    screen.tap_key("Eingabe")
    screen.wait_for("own_time_composed", ALL_BUT_TIME)
    expect(screen.page.evaluate('document.activeElement.id') == "text",
           "the soft keyboard's field lost the focus")
    screen.expect_no_console_problems()


def tap_element(page, selector, index=0):
    """A finger's tap in the middle of the `index`th element the selector finds."""
    x, y = page.evaluate("""(() => {
        const found = document.querySelectorAll(%s)[%d];
        found.scrollIntoView({block: "center"});
        const r = found.getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];
    })()""" % (json.dumps(selector), index))
    page.tap(x, y)


def tap_editor_button(page, text, row=None):
    """A tap on the editor's button that reads `text`, in the row from 0 when one is named."""
    within = "#orte-editor" if row is None else "#orte-editor li:nth-child({})".format(row + 1)
    index = page.evaluate("[...document.querySelectorAll(%s)].findIndex(b => b.textContent === %s)"
                          % (json.dumps(within + " button"), json.dumps(text)))
    expect(index >= 0, "the editor has no button {!r}".format(text))
    tap_element(page, within + " button", index)


def printed_rows(screen):
    """Menu item 4 on the page: the printed rows as (label, hour.minute and marker)."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.type(" ")
    screen.wait_for("menu", TITLE_AND_RULES)
    screen.type("4")
    printed = None
    deadline = time.monotonic() + 20
    while not printed:
        expect(time.monotonic() < deadline, "no page reached the print dialog")
        time.sleep(0.1)
        printed = screen.page.evaluate('document.querySelector("iframe")?.contentDocument'
                                       '?.querySelector("pre")?.textContent')
    lines = printed.split("\n")[3:14]
    return [pair for line in lines
            for pair in re.findall(r"(\S[^.]*?)\.+ *(\d+\.\d\d(?:[+-]\d)?)", line)]


def place_times(places, start):
    """What the rows of `places` show at the test page's start, for a visitor in UTC."""
    berlin = datetime.datetime.strptime(start, "%d.%m.%Y-%H:%M:%S").replace(
        tzinfo=zoneinfo.ZoneInfo("Europe/Berlin"))
    utc = berlin.astimezone(datetime.timezone.utc)
    shown = []
    for label, zone in places:
        there = utc.astimezone(zoneinfo.ZoneInfo(zone))
        days = (there.date() - utc.date()).days
        shown.append((label, "{}.{:02d}{}".format(there.hour, there.minute,
                                                  "{:+d}".format(days) if days else "")))
    return shown


def case_places(screen):
    """Own places on a phone: the editor by touch (remove, add, type, move, take), the places
    on the page; its link in a fresh profile shows them; a bad zone is refused beside its
    line; "wie damals" brings the old places back."""
    page = screen.page
    screen.wait_for("overview", TITLE_AND_RULES)
    tap_element(page, "#orte")
    screen.wait_until('document.getElementById("orte-editor")?.hidden === false',
                      "no editor opened")
    expect(page.evaluate('document.querySelectorAll("#orte-editor li").length') == 22,
           "the editor does not start from the old 22 places")
    for _ in range(19):
        tap_editor_button(page, "\u2715", row=3)
    for label, zone in (("B\u00fcro Delhi", "Asia/Kolkata"), ("Oma", "America/New_York")):
        tap_editor_button(page, "Ort hinzuf\u00fcgen")
        rows = page.evaluate('document.querySelectorAll("#orte-editor li").length')
        for field, text in ((".label", label), (".zone", zone)):
            tap_element(page, "#orte-editor " + field, rows - 1)
            screen.wait_until("document.activeElement === document.querySelectorAll(%s)[%d]"
                              % (json.dumps("#orte-editor " + field), rows - 1),
                              "a tap does not put the cursor in the field")
            page.call("Input.insertText", {"text": text})
    tap_editor_button(page, "\u2191", row=3)  # Delhi above Rio
    tap_editor_button(page, "\u2191", row=2)
    page.navigated = len(page.browser.events)
    tap_editor_button(page, "\u00dcbernehmen")
    page.wait_for_event("Page.loadEventFired")
    mine = [("New York", "America/New_York"), ("B\u00fcro Delhi", "Asia/Kolkata"),
            ("Bermudas", "Atlantic/Bermuda"), ("Rio de Janairo", "America/Sao_Paulo"),
            ("Oma", "America/New_York")]
    shown = printed_rows(screen)
    expect(shown == place_times(mine, START), "the page shows {}, not {}".format(
        shown, place_times(mine, START)))
    tap_element(page, "#orte")
    link = page.evaluate('document.querySelector("#orte-editor .link").value')
    expect("orte=1." in link, "the editor offers no link: {!r}".format(link))
    screen.expect_no_console_problems()

    with Browser(*VIEWPORT, zone="UTC") as fresh:
        other = Screen(fresh.open(link), screen.references)
        shown = printed_rows(other)
        expect(shown == place_times(mine, START), "the link shows {}".format(shown))
        other.expect_no_console_problems()

    bad = "Europe/Berlin  Berlin\nAmerica/Chikago  Oma\n"
    encoded = base64.urlsafe_b64encode(bad.encode()).decode().rstrip("=")
    with Browser(*VIEWPORT, zone="UTC") as fresh:
        other = Screen(fresh.open(screen.page_url + "&orte=1." + encoded), screen.references)
        other.wait_until('document.getElementById("orte-editor")?.hidden === false',
                         "a refused list opens no editor")
        told = other.page.evaluate(
            '[...document.querySelectorAll("#orte-editor li .fault")].map(f => f.textContent)')
        expect(told == ["", "America/Chikago: the browser does not know this zone"],
               "beside the lines: {}".format(told))
        other.page.evaluate('document.getElementById("orte-editor").hidden = true')
        expect(("New York", "8.07") in printed_rows(other),
               "a refused list does not leave the old places")

    page.navigated = len(page.browser.events)
    tap_editor_button(page, "wie damals")
    page.wait_for_event("Page.loadEventFired")
    expect(page.evaluate('location.search.includes("orte")') is False,
           "the address keeps the places")
    screen.wait_for("overview", TITLE_AND_RULES)
    expect(len(printed_rows(screen)) == 22, "wie damals does not bring the old 22 back")
    screen.expect_no_console_problems()


def case_paste(screen):
    """A paste of 10 000 digits and a Return into the own-time prompt arrives as in a terminal:
    the line takes what it holds, the Return after it counts; the beeps of what it cannot
    take sound one at a time, and the sound is suspended once they are over."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.page.evaluate("""(() => {
        window.tones = {sounding: 0, most: 0};
        const make = AudioContext.prototype.createOscillator;
        AudioContext.prototype.createOscillator = function () {
            const tone = make.call(this);
            const start = tone.start.bind(tone);
            tone.start = (...when) => {
                tones.most = Math.max(tones.most, ++tones.sounding);
                start(...when);
            };
            tone.addEventListener("ended", () => --tones.sounding);
            return tone;
        };
    })()""")
    screen.type(" ")
    screen.wait_for("menu", ALL_BUT_TIME)
    screen.type("2\u00e4")
    screen.wait_for("own_time", ALL_BUT_TIME)
    screen.paste("1234567890" * 1000 + "\n")
    screen.wait_for("own_time_long_paste", ALL_BUT_TIME, timeout=60)
    screen.wait_until('Module.stundenringPage.audio.state === "suspended" && tones.sounding === 0',
                      "the sound is still running after the beeps")
    expect(screen.page.evaluate("tones.most") == 1,
           "{} beeps sounded at once".format(screen.page.evaluate("tones.most")))
    screen.expect_no_console_problems()


def case_disk(screen):
    """The page opened from disk, without a server, runs."""
    screen.wait_for("overview", TITLE_AND_RULES)
    screen.expect_no_console_problems()


def case_offline(screen):
    """Served, the page installs its worker and tells the browser how to install it as an app,
    with icons for a phone's home screen; with the server gone it opens from the worker's
    files."""
    screen.wait_for("overview", TITLE_AND_RULES)
    manifest = screen.page.evaluate('fetch("manifest.webmanifest").then(r => r.json())')
    expect(manifest["display"] in ("fullscreen", "standalone") and
           manifest["theme_color"] == "#000000" and manifest["icons"],
           "the manifest: {}".format(manifest))
    for icon in manifest["icons"]:
        expect(screen.page.evaluate('fetch("{}").then(r => r.ok)'.format(icon["src"])),
               "no icon {}".format(icon["src"]))
    # A phone's home screen: PNGs of 192 and 512 pixels, one a launcher may cut to its shape,
    # and the one a phone without the manifest takes; each as large as it says, and drawn.
    pngs = [(icon["src"], icon["sizes"], icon.get("purpose", "any"))
            for icon in manifest["icons"] if icon["type"] == "image/png"]
    expect({sizes for _, sizes, purpose in pngs if purpose == "any"} >= {"192x192", "512x512"}
           and any(purpose == "maskable" for _, _, purpose in pngs),
           "the manifest's PNG icons: {}".format(pngs))
    touch_icon = screen.page.evaluate(
        'document.querySelector("link[rel=apple-touch-icon]").getAttribute("href")')
    for source, sizes in [(source, sizes) for source, sizes, _ in pngs] + [(touch_icon, "180x180")]:
        shown = screen.page.evaluate("""(async () => {
            const image = new Image();
            image.src = %s;
            await image.decode();
            const canvas = document.createElement("canvas");
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext("2d");
            context.drawImage(image, 0, 0);
            const data = context.getImageData(0, 0, image.width, image.height).data;
            let lit = 0;
            for (let i = 0; i < data.length; i += 4) lit += data[i] + data[i + 1] + data[i + 2] > 0;
            return [image.width + "x" + image.height, lit / (data.length / 4)];
        })()""" % json.dumps(source))
        expect(shown[0] == sizes and 0.02 < shown[1] < 0.5,
               "the icon {} is {} with {:.0%} of it drawn".format(source, shown[0], shown[1]))
    screen.wait_until("navigator.serviceWorker.controller !== null",
                      "no worker keeps the page's files", reload=True)
    screen.server.close()
    screen.page.navigate(screen.page_url + "&zeiten=damals")
    screen.wait_for("overview", TITLE_AND_RULES)


# A page's timers of an hour and more come after a second: the page left open looks for a new
# version at once and takes it as soon as it may.
HURRIED_TIMERS = """
const realSetTimeout = window.setTimeout;
window.setTimeout = (run, ms, ...rest) => realSetTimeout(run, ms >= 60000 ? 1000 : ms, ...rest);
"""
REFUSED_WORKER = "navigator.serviceWorker.register = () => Promise.reject(new Error('refused'));"
DAY_S = 86400


def case_update(screen):
    """Served by a server that says nothing about caching, with files a month old (which a
    browser may then keep for days without asking), a new build reaches a returning visitor
    at the next load: with the worker, opening the page again; without it, reloading; and a
    page left open starts again in it by itself."""
    def new_version(folder, version):
        with open(os.path.join(folder, "page.js"), "a") as script:
            script.write("\nwindow.builtVersion = {};\n".format(version))
        subprocess.run(["cmake", "-DTEMPLATE=" + os.path.join(SOURCE, "index.html"),
                        "-DDIRECTORY=" + folder, "-P", os.path.join(SOURCE, "stamp_page.cmake")],
                       check=True, timeout=30)
        made = time.time() - (30 - version) * DAY_S
        for name in os.listdir(folder):
            os.utime(os.path.join(folder, name), (made, made))

    def open_again(page, url):
        page.navigate(url)

    def load_again(page, url):
        page.navigated = len(page.browser.events)
        page.call("Page.reload", {"ignoreCache": False})
        page.wait_for_event("Page.loadEventFired")

    for visit, script, again in (("returning with the worker", None, open_again),
                                 ("without a worker", REFUSED_WORKER, load_again),
                                 ("left open", HURRIED_TIMERS, None)):
        with tempfile.TemporaryDirectory() as web_dir:
            folder = os.path.join(web_dir, "page")
            shutil.copytree(os.path.join(screen.web_dir, "page"), folder)
            new_version(folder, 1)
            server = Server(web_dir)
            try:
                with Browser(*VIEWPORT) as browser:
                    page = browser.open("about:blank")
                    if script:
                        page.call("Page.addScriptToEvaluateOnNewDocument", {"source": script})
                    url = server.url + "page/"
                    page.navigate(url)
                    shown = Screen(page, screen.references)
                    shown.page_url = url
                    shown.wait_until("window.builtVersion === 1", visit + ": the page did not run")
                    if script != REFUSED_WORKER:
                        shown.wait_until("navigator.serviceWorker.controller !== null",
                                         visit + ": no worker keeps the page", reload=True)
                    page.navigate(url)  # the files now kept, by the browser and the worker
                    shown.wait_until("window.builtVersion === 1", visit + ": the page did not run")
                    new_version(folder, 2)
                    if again:
                        again(page, url)
                    shown.wait_until("window.builtVersion === 2",
                                     visit + ": the new version does not run", timeout=15)
                    shown.expect_no_console_problems()
            finally:
                server.close()


def case_look(screen):
    screen.wait_for("overview", ALL_BUT_TIME)
    path = os.environ.get("STUNDENRING_WEB_SHOT", "web.png")
    with open(path, "wb") as out:
        out.write(screen.page.screenshot_png())
    print(os.path.abspath(path))


# Each case with the browser it needs (size, the visitor's zone, touch) and the page it opens:
# the test page, the released page, or the released page from disk.
CASES = {"screens": (case_screens, {}, "test"), "reader": (case_reader, {}, "test"), "clock": (case_clock, {}, "test"),
         "break": (case_break, {}, "test"), "keys": (case_keys, {}, "test"),
         "print": (case_print, {}, "test"), "farewell": (case_farewell, {}, "test"),
         "twice": (case_twice, {}, "test"), "look": (case_look, {}, "test"),
         "look_phone": (case_look, {"touch": True, "size": VIEWPORT_PHONE, "scale": 3}, "test"),
         "legible": (case_legible, {}, "test"), "paste": (case_paste, {}, "test"),
         "touch": (case_touch, {"touch": True, "size": VIEWPORT_PHONE, "scale": 3}, "test"),
         "compose": (case_compose, {"touch": True, "size": VIEWPORT_PHONE, "scale": 3}, "test"),
         "places": (case_places, {"touch": True, "size": VIEWPORT_PHONE, "zone": "UTC"}, "test"),
         "berlin": (case_berlin, {"zone": "America/New_York"}, "released"),
         "clock_set": (case_clock_set, {}, "released"),
         "disk": (case_disk, {}, "disk"), "offline": (case_offline, {}, "test"),
         "update": (case_update, {}, "test"),
         "true_times": (case_true_times, {}, "test"), "refusals": (case_refusals, {}, "test")}


def write_references(directory, start):
    subprocess.run([REFERENCE, directory, start], check=True, timeout=60)


def main():
    global REFERENCE
    web_dir, REFERENCE, case = sys.argv[1:4]
    for name in PAGE_FILES + ("test-page/index.html",):
        expect(os.path.exists(os.path.join(web_dir, name)),
               "{} is missing in {}: run `make web` first".format(name, web_dir))
    run, options, which = CASES[case]
    with tempfile.TemporaryDirectory() as references:
        write_references(references, START)
        # Each test its own server, so that a page's worker never answers for another test's.
        server = Server(web_dir)
        try:
            with Browser(*options.get("size", VIEWPORT), zone=options.get("zone"),
                         touch=options.get("touch", False),
                         scale=options.get("scale", 1)) as browser:
                if which == "disk":
                    url = "file://{}?start={}".format(
                        os.path.abspath(os.path.join(web_dir, "page", "index.html")), START)
                else:
                    url = "{}{}?start={}".format(
                        server.url, "page/" if which == "released" else "test-page/", START)
                screen = Screen(browser.open(url), references)
                screen.page_url = url
                screen.server = server
                screen.web_dir = web_dir
                run(screen)
        finally:
            server.close()
    print("web_e2e {}: passed".format(case))


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("web_e2e: FAILED: {}".format(failure))
        sys.exit(1)
