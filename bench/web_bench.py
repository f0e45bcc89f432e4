"""The page's figures for `make bench`: its download size, how often it wakes on each steady
screen, and what a steady overview costs in headless Chromium (the renderer process, and the
whole browser beside it)."""

import contextlib
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from chromium import Browser, chromium_path  # noqa: E402
from web_e2e import REFUSE_PRINTING, Server, key_of  # noqa: E402

PAGE_LIMIT_BYTES = 1_000_000
CPU_LIMIT_PERCENT = 0.6
# The intro and the first round of the overview's 22 rows.
STEADY_AFTER_S = 8
# The keys that touch the page before the second measurement: the menu and back.
TOUCH_KEYS = " 1"
# The page is measured for whole minutes: the round of 22 rows after a minute boundary wakes
# the overview once a pass and costs about as much as the rest of the minute, so that a shorter
# window reads high or low by whether it holds a boundary.
MINUTE_S = 60
WAKE_LIMIT_PER_S = 1.1
# The screens whose wake-ups are counted: the keys that lead there from the overview, and
# whether printing is refused first.
WAKE_SCREENS = (
    ("steady overview", "", False),
    ("steady overview after keys (the menu and back)", TOUCH_KEYS, False),
    ("menu", " ", False),
    ("own-time prompt", " 2", False),
    ("date and time prompt", " 3", False),
    ("farewell box", " 0", False),
    ("printing-failure box", " 4", True),
)
# The page wakes in two ways, both counted before its own scripts run: a timer ends the
# program's sleep, an animation frame presents what it drew.
WAKE_COUNTER = """
window.wakes = {timers: 0, frames: 0};
(() => {
    const setTimeout = window.setTimeout;
    window.setTimeout = (run, ...rest) => setTimeout((...given) => {
        ++wakes.timers;
        run(...given);
    }, ...rest);
    const requestAnimationFrame = window.requestAnimationFrame;
    window.requestAnimationFrame = run => requestAnimationFrame(time => {
        ++wakes.frames;
        run(time);
    });
})();
"""


def process_tree(root):
    """root and every process below it, with their command lines, as /proc tells now."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/{}/stat".format(entry)) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree, frontier = [root], [root]
    while frontier:
        frontier = [pid for pid, parent in parents.items() if parent in frontier]
        tree += frontier
    return tree


def cpu_ticks(pid):
    try:
        with open("/proc/{}/stat".format(pid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return 0


def is_page_renderer(pid):
    """A renderer of pages, not of the browser's own interface (its address bar's popup)."""
    try:
        with open("/proc/{}/cmdline".format(pid), "rb") as f:
            # Chromium rewrites its command line as one line with blanks between arguments.
            arguments = f.read().replace(b"\0", b" ").split()
    except OSError:
        return False
    return b"--type=renderer" in arguments and b"--top-chrome-webui" not in arguments


# The least a page with the overview's rhythm can cost, no program behind it: a canvas as large
# as ours, a timer a second that redraws the header's seconds, and after each minute boundary a
# round of 22 passes, a timer each, that redraw a row each.
FLOOR_PAGE = """<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head>
<body style="margin:0;background:#000">
<canvas id="c" width="640" height="350" style="width:1280px;height:960px;image-rendering:pixelated">
</canvas><script>
const context = document.getElementById("c").getContext("2d", {alpha: false});
const image = context.createImageData(640, 350);
let round = 0;
function tick() {
    const now = Date.now();
    if (round === 0 && now % 60000 < 1000) round = 22;
    const row = round;
    requestAnimationFrame(() => {
        image.data.fill(now & 255);
        context.putImageData(image, 0, 0, 560, 0, 64, 14);
        if (row > 0) context.putImageData(image, 0, 0, row % 2 * 320, 98 + 7 * row, 208, 14);
    });
    if (round > 0) --round;
    setTimeout(tick, round > 0 ? 165 : 1000 - now % 1000);
}
tick();
</script></body></html>
"""


def open_page(browser, url, script=None, own_window=False):
    """The page in a tab, with the script put in before its own."""
    page = browser.open("about:blank", own_window)
    if script:
        page.call("Page.addScriptToEvaluateOnNewDocument", {"source": script})
    page.navigate(url)
    return page


def go_to(page, keys, refuse_printing=False):
    """From the overview to the screen the keys lead to, printing refused first if asked."""
    if refuse_printing:
        page.evaluate(REFUSE_PRINTING)
    for character in keys:
        page.key(*key_of(character))
        time.sleep(1)


def pages_cpu(pages):
    """CPU of each page's renderer process and of its whole browser over the same minute, in %
    of a core, on the overview steady after its keys: pages is (url, keys) each. Each page has a
    browser of its own and all are measured at once, so that they share the machine's load."""
    with contextlib.ExitStack() as stack:
        browsers = [stack.enter_context(Browser()) for _ in pages]
        tabs = [open_page(browser, url) for browser, (url, _) in zip(browsers, pages)]
        time.sleep(STEADY_AFTER_S)
        for tab, (_, keys) in zip(tabs, pages):
            go_to(tab, keys)
        time.sleep(STEADY_AFTER_S)
        trees = [process_tree(browser.process.pid) for browser in browsers]
        renderers = [{pid for pid in tree if is_page_renderer(pid)} for tree in trees]
        before = [{pid: cpu_ticks(pid) for pid in tree} for tree in trees]
        began = time.monotonic()
        time.sleep(MINUTE_S)
        elapsed = time.monotonic() - began
        used = [{pid: cpu_ticks(pid) - ticks for pid, ticks in tree_before.items()}
                for tree_before in before]
    percent = lambda ticks: 100 * ticks / os.sysconf("SC_CLK_TCK") / elapsed  # noqa: E731
    # The page's renderer is the busy one; another may idle, kept spare.
    return [{"seconds": elapsed,
             "renderer_percent": percent(max((tree_used[pid] for pid in tree_renderers),
                                             default=0)),
             "browser_percent": percent(sum(tree_used.values())), "processes": len(tree_used)}
            for tree_used, tree_renderers in zip(used, renderers)]


def page_wakes(url):
    """Timer callbacks and animation frames a second over a minute on each of WAKE_SCREENS, all
    at once, each in a window of its own."""
    counted = "[wakes.timers, wakes.frames, performance.now()]"
    with Browser() as browser:
        pages = [open_page(browser, url, WAKE_COUNTER, own_window=True) for _ in WAKE_SCREENS]
        time.sleep(STEADY_AFTER_S)
        for page, (_, keys, refuse_printing) in zip(pages, WAKE_SCREENS):
            go_to(page, keys, refuse_printing)
        time.sleep(STEADY_AFTER_S)
        began = [page.evaluate(counted) for page in pages]
        time.sleep(MINUTE_S)
        ended = [page.evaluate(counted) for page in pages]
    figures = {}
    for (name, _, _), (timers, frames, began_ms), (timers_then, frames_then, ended_ms) in zip(
            WAKE_SCREENS, began, ended):
        elapsed = (ended_ms - began_ms) / 1000
        figures[name] = {"seconds": elapsed, "timers_per_s": (timers_then - timers) / elapsed,
                         "frames_per_s": (frames_then - frames) / elapsed}
    return figures


def web_figures(web_dir, log):
    page_dir = os.path.join(web_dir, "page")
    # Every file `make web` writes into page/.
    sizes = {name: os.path.getsize(os.path.join(page_dir, name))
             for name in sorted(os.listdir(page_dir))}
    figures = {"page_bytes": sum(sizes.values()), "files": sizes}
    if chromium_path() is None:
        figures["error"] = "no chromium"
        return figures
    server = Server(page_dir)
    try:
        log("web: wake-ups on {} screens at once, {} s".format(len(WAKE_SCREENS), MINUTE_S))
        figures["wakes"] = page_wakes(server.url)
        with tempfile.TemporaryDirectory() as floor_dir:
            with open(os.path.join(floor_dir, "index.html"), "w") as out:
                out.write(FLOOR_PAGE)
            floor_server = Server(floor_dir)
            try:
                log("web: CPU of the steady overview, the same after keys, and a page of the "
                    "same rhythm without a program, at once, {} s".format(MINUTE_S))
                untouched, touched, floor = pages_cpu(
                    [(server.url, ""), (server.url, TOUCH_KEYS), (floor_server.url, "")])
            finally:
                floor_server.close()
        figures.update(untouched)
        figures["touched"] = touched
        figures["floor"] = floor
    finally:
        server.close()
    return figures


def web_table(figures):
    def mark(value, limit):
        return "met" if value <= limit else "**missed**"

    rows = ["| The page in a browser | Goal | Measured |  |", "|---|---|---|---|",
            "| download: the files of page/ ({}) | ≤ 1 MB | "
            "{:.0f} kB ({}) | {} |".format(
                ", ".join(figures["files"]), figures["page_bytes"] / 1000,
                " + ".join("{:.1f}".format(size / 1000) for size in figures["files"].values()),
                mark(figures["page_bytes"], PAGE_LIMIT_BYTES))]
    if "error" in figures:
        rows.append("| steady overview, CPU | ≤ {} % of a core | – ({}) | |".format(
            CPU_LIMIT_PERCENT, figures["error"]))
        return "\n".join(rows)
    rows.append("| steady overview, CPU of the page's renderer process | ≤ {} % of a core | "
                "{:.2f} % | {} |".format(CPU_LIMIT_PERCENT, figures["renderer_percent"],
                                         mark(figures["renderer_percent"], CPU_LIMIT_PERCENT)))
    rows.append("| steady overview after keys (the menu and back), CPU of the page's renderer "
                "process | ≤ 1.2 × untouched | {:.2f} % | {} |".format(
                    figures["touched"]["renderer_percent"],
                    mark(figures["touched"]["renderer_percent"],
                         1.2 * figures["renderer_percent"])))
    rows.append("| steady overview, CPU of the whole browser ({} processes) | – | "
                "{:.2f} % | |".format(figures["processes"], figures["browser_percent"]))
    floor = figures["floor"]
    rows.append("| the same rhythm without a program (a timer and a redraw a second, a round "
                "of 22 after each minute boundary), renderer / whole browser | – | "
                "{:.2f} % / {:.2f} % | |".format(floor["renderer_percent"],
                                                 floor["browser_percent"]))
    for name, _, _ in WAKE_SCREENS:
        wakes = figures["wakes"][name]
        overview = name.startswith("steady overview")
        rows.append("| {}: wake-ups a second, timers / frames | {} | {:.2f} / {:.2f} | {} "
                    "|".format(name, "–" if overview else "timers ≤ {}".format(WAKE_LIMIT_PER_S),
                               wakes["timers_per_s"], wakes["frames_per_s"],
                               "" if overview else mark(wakes["timers_per_s"],
                                                        WAKE_LIMIT_PER_S)))
    note = ("The page: the release build of `make web`, served from 127.0.0.1 to Debian's "
            "Chromium (`--headless --disable-gpu`, a fresh profile, 1280×960). CPU: the "
            "overview, the overview after keys and the page without a program, each in a "
            "browser of its own, over the same whole minute ({:.0f} s), {} s after the keys "
            "(the intro, the keys and a round of rows after them); `/proc/PID/stat`'s "
            "utime+stime. The page's renderer is the busiest renderer of pages (the browser's "
            "own interface has one of its own). Wake-ups: the page's timer callbacks (its "
            "program's sleep ending) and animation frames (a present) over a minute, counted "
            "by a script put in before the page's own, every screen at once in a window of "
            "its own.".format(figures["seconds"], STEADY_AFTER_S))
    return "\n".join(rows) + "\n\n" + note
