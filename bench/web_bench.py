"""The page's figures for `make bench`: its download size, and what a steady overview costs in
headless Chromium (the renderer process, and the whole browser beside it)."""

import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from chromium import Browser, chromium_path  # noqa: E402
from web_e2e import Server  # noqa: E402

# What `make web` writes into page/.
PAGE_FILES = ("index.html", "page.js", "stundenring.js", "sw.js", "manifest.webmanifest",
              "stundenring.svg")
PAGE_LIMIT_BYTES = 1_000_000
CPU_LIMIT_PERCENT = 1.0
# The intro and the first round of the overview's 22 rows.
STEADY_AFTER_S = 8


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


# The least a page with the overview's rhythm can cost: a timer every pass and a small
# rectangle of a canvas as large as ours redrawn once a second, no program behind it.
FLOOR_PAGE = """<!DOCTYPE html><html><head><link rel="icon" href="data:,"></head>
<body style="margin:0;background:#000">
<canvas id="c" width="640" height="350" style="width:1280px;height:960px;image-rendering:pixelated">
</canvas><script>
const context = document.getElementById("c").getContext("2d", {alpha: false});
const image = context.createImageData(640, 350);
let pass = 0;
function tick() {
    if (++pass % 6 === 0) requestAnimationFrame(() => {
        image.data.fill(pass & 255);
        context.putImageData(image, 0, 0, 560, 0, 64, 14);
    });
    setTimeout(tick, 165);
}
tick();
</script></body></html>
"""


def page_cpu(url, seconds, touched=False):
    """CPU of a page's renderer process and of the whole browser, in % of a core. A touched page
    has had keys (the menu and back), so that it has made its sound."""
    with Browser() as browser:
        page = browser.open(url)
        time.sleep(STEADY_AFTER_S)
        if touched:
            page.key(" ", "Space", " ", 32)
            time.sleep(1)
            page.key("1", "Digit1", "1", 49)
            time.sleep(STEADY_AFTER_S)
        processes = process_tree(browser.process.pid)
        renderers = [pid for pid in processes if is_page_renderer(pid)]
        before = {pid: cpu_ticks(pid) for pid in processes}
        began = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - began
        used = {pid: cpu_ticks(pid) - before[pid] for pid in processes}
    percent = lambda ticks: 100 * ticks / os.sysconf("SC_CLK_TCK") / elapsed  # noqa: E731
    # The page's renderer is the busy one; another may idle, kept spare.
    return {"seconds": elapsed,
            "renderer_percent": percent(max((used[pid] for pid in renderers), default=0)),
            "browser_percent": percent(sum(used.values())), "processes": len(processes)}


def web_figures(web_dir, seconds, log):
    page_dir = os.path.join(web_dir, "page")
    sizes = {name: os.path.getsize(os.path.join(page_dir, name)) for name in PAGE_FILES}
    figures = {"page_bytes": sum(sizes.values()), "files": sizes}
    if chromium_path() is None:
        figures["error"] = "no chromium"
        return figures
    seconds = max(seconds, 30)
    server = Server(page_dir)
    try:
        log("web: steady overview in headless Chromium for {:g} s".format(seconds))
        figures.update(page_cpu(server.url, seconds))
        log("web: the same after keys, {:g} s".format(seconds))
        figures["touched"] = page_cpu(server.url, seconds, touched=True)
        with tempfile.TemporaryDirectory() as floor_dir:
            with open(os.path.join(floor_dir, "index.html"), "w") as out:
                out.write(FLOOR_PAGE)
            floor_server = Server(floor_dir)
            try:
                log("web: a page of the same rhythm without a program, {:g} s".format(seconds))
                figures["floor"] = page_cpu(floor_server.url, seconds)
            finally:
                floor_server.close()
    finally:
        server.close()
    return figures


def web_table(figures):
    def mark(value, limit):
        return "met" if value <= limit else "**missed**"

    rows = ["| The page in a browser | Goal | Measured |  |", "|---|---|---|---|",
            "| download: the files of page/ ({}) | ≤ 1 MB | "
            "{:.0f} kB ({}) | {} |".format(
                ", ".join(PAGE_FILES), figures["page_bytes"] / 1000,
                " + ".join("{:.1f}".format(size / 1000) for size in figures["files"].values()),
                mark(figures["page_bytes"], PAGE_LIMIT_BYTES))]
    if "error" in figures:
        rows.append("| steady overview, CPU | ≤ 1 % of a core | – ({}) | |".format(
            figures["error"]))
    else:
        rows.append("| steady overview, CPU of the page's renderer process | ≤ 1 % of a core | "
                    "{:.2f} % | {} |".format(figures["renderer_percent"],
                                             mark(figures["renderer_percent"],
                                                  CPU_LIMIT_PERCENT)))
        rows.append("| steady overview after keys (the menu and back), CPU of the page's renderer "
                    "process | ≤ 1.2 × untouched | {:.2f} % | {} |".format(
                        figures["touched"]["renderer_percent"],
                        mark(figures["touched"]["renderer_percent"],
                             1.2 * figures["renderer_percent"])))
        rows.append("| steady overview, CPU of the whole browser ({} processes) | – | "
                    "{:.2f} % | |".format(figures["processes"], figures["browser_percent"]))
        floor = figures["floor"]
        rows.append("| the same rhythm without a program (a timer a pass, a redraw a second), "
                    "renderer / whole browser | – | {:.2f} % / {:.2f} % | |".format(
                        floor["renderer_percent"], floor["browser_percent"]))
    note = ("The page: the release build of `make web`, served from 127.0.0.1 to Debian's "
            "Chromium (`--headless --disable-gpu`, a fresh profile, 1280×960), measured for "
            "{:.0f} s from {} s after it opened (the intro and a first round of rows); CPU is "
            "`/proc/PID/stat`'s utime+stime. The page's renderer is the busiest renderer of pages "
            "(the browser's own interface has one of its own).".format(
                figures.get("seconds", 0), STEADY_AFTER_S))
    return "\n".join(rows) + "\n\n" + note
