"""What the real binaries cost while they run, ours and the other clocks', measured alike.

CPU, memory, bytes sent to the terminal and the time to the first frame, each program in a
terminal of its own (tmux) or on an X display of its own (Xvfb)."""

import ctypes
import ctypes.util
import math
import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from real_program import DROP_CLOCK_RIGHT, Failure, children, start_xvfb  # noqa: E402

SCREEN = (1280, 1024)
# A first frame is the end of the first burst of output: chunks less than this apart.
BURST_GAP_S = 0.010


# --- One process, as the kernel sees it -------------------------------------------------------

def cpu_ns(pid):
    """The CPU time of the whole process in ns, from its process CPU clock (exact; the ticks of
    /proc/PID/stat are 10 ms, a third of the smallest figure measured here)."""
    return time.clock_gettime_ns(((~pid) << 3) | 2)


def times_scheduled(pid):
    """How often the kernel has put any thread of the process on a CPU: its wake-ups, counted
    from the third field of each thread's /proc/PID/task/TID/schedstat."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[2])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total


def stat_cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return None


def descendants(pid):
    result = []
    for child in children(pid):
        result += [child] + descendants(child)
    return result


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def is_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end_processes(pids):
    """SIGTERM, then SIGKILL for what is left; only the processes this bench started."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        alive = []
        for pid in pids:
            try:
                os.kill(pid, sig)
                alive.append(pid)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while alive and time.monotonic() < deadline:
            alive = [p for p in alive if is_running(p)]
            time.sleep(0.05)
        if not alive:
            return


def sleep_until(moment):
    while True:
        left = moment - time.monotonic()
        if left <= 0:
            return
        time.sleep(left)


class Sampler:
    """CPU and memory of a process (and of its display server) over the measuring window."""

    def __init__(self, pid, server_pid):
        self.pid, self.server_pid = pid, server_pid
        self.rss_kb = []

    def begin(self):
        self.t0 = time.monotonic()
        self.cpu0, self.ticks0 = cpu_ns(self.pid), stat_cpu_ticks(self.pid)
        self.server0 = cpu_ns(self.server_pid)
        self.scheduled0 = times_scheduled(self.pid)

    def sample(self):
        self.rss_kb.append(status_kb(self.pid, "VmRSS"))

    def end(self):
        elapsed = time.monotonic() - self.t0
        cpu, ticks, server = cpu_ns(self.pid), stat_cpu_ticks(self.pid), cpu_ns(self.server_pid)
        tick_s = 1 / os.sysconf("SC_CLK_TCK")
        return {
            "seconds": elapsed,
            "cpu_percent": (cpu - self.cpu0) / 1e9 / elapsed * 100,
            "stat_cpu_percent": (ticks - self.ticks0) * tick_s / elapsed * 100,
            "server_cpu_percent": (server - self.server0) / 1e9 / elapsed * 100,
            "wakeups_per_s": (times_scheduled(self.pid) - self.scheduled0) / elapsed,
            "rss_peak_mb": status_kb(self.pid, "VmHWM") / 1024,
            "rss_steady_mb": statistics.median(self.rss_kb) / 1024,
        }


def measure_window(pid, server_pid, start, warm_up_s, measure_s, still_running):
    sampler = Sampler(pid, server_pid)
    sleep_until(start + warm_up_s)
    if not still_running():
        raise Failure("ended during the warm-up")
    sampler.begin()
    for second in range(1, int(measure_s) + 1):
        sleep_until(sampler.t0 + second)
        sampler.sample()
    if not still_running():
        raise Failure("ended while measured")
    return sampler.t0, sampler.end()


# --- Terminal programs in tmux -------------------------------------------------------------------

class Tmux:
    def __init__(self, directory):
        self.socket = os.path.join(directory, "tmux.sock")
        self.config = os.path.join(directory, "tmux.conf")
        with open(self.config, "w") as f:
            f.write("set -g status off\n")  # all 25 rows for the program

    def run(self, *arguments):
        environment = {k: v for k, v in os.environ.items() if k != "TMUX"}
        return subprocess.run(["tmux", "-u", "-S", self.socket, "-f", self.config, *arguments],
                              capture_output=True, text=True, timeout=20, check=True,
                              stdin=subprocess.DEVNULL, env=environment).stdout

    def server_pid(self):
        return int(self.run("display-message", "-p", "-t", "bench", "#{pid}").strip())


def read_record(path):
    """The recorder's log: the moment before the fork, the program's pid, its chunks."""
    start, pid, chunks = None, None, []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "start" and len(parts) == 3:
                start, pid = float(parts[1]), int(parts[2])
            elif len(parts) == 2:
                chunks.append((float(parts[0]), int(parts[1])))
    return start, pid, chunks


def first_burst_end(chunks):
    if not chunks:
        return None
    end = chunks[0][0]
    for moment, _ in chunks[1:]:
        if moment - end >= BURST_GAP_S:
            break
        end = moment
    return end


def run_terminal(command, ready_s, key, warm_up_s, measure_s):
    directory = tempfile.mkdtemp(prefix="stundenring-bench-")
    tmux = Tmux(directory)
    log = os.path.join(directory, "record")
    inner = (["python3", os.path.join(HERE, "pty_recorder.py"), log, "--", "env",
              "TERM=xterm-256color", "LANG=C.UTF-8"] + DROP_CLOCK_RIGHT + command)
    pid = None
    try:
        tmux.run("new-session", "-d", "-s", "bench", "-x", "80", "-y", "25",
                 " ".join(shlex.quote(a) for a in inner))
        deadline = time.monotonic() + 10
        while pid is None:
            if time.monotonic() > deadline:
                raise Failure("the recorder did not start")
            time.sleep(0.01)
            if os.path.exists(log):
                start, pid, _ = read_record(log)
        server = tmux.server_pid()
        sleep_until(start + ready_s)
        origin = time.monotonic()
        if key:
            tmux.run("send-keys", "-t", "bench", "Space")
        t0, figures = measure_window(pid, server, origin, warm_up_s, measure_s,
                                     lambda: os.path.exists(f"/proc/{pid}"))
        _, _, chunks = read_record(log)
        t1 = t0 + figures["seconds"]
        figures["bytes_per_s"] = sum(n for t, n in chunks if t0 <= t < t1) / figures["seconds"]
        first = first_burst_end(chunks)
        figures["first_frame_ms"] = (first - start) * 1e3 if first is not None else None
        screen = tmux.run("capture-pane", "-p", "-t", "bench")
        figures["screen_lines"] = sum(1 for line in screen.splitlines() if line.strip())
        return figures
    finally:
        if pid is not None:
            end_processes([pid])
        try:
            tmux.run("kill-server")
        except (subprocess.SubprocessError, OSError):
            pass
        shutil.rmtree(directory, ignore_errors=True)


# --- Window programs on Xvfb -----------------------------------------------------------------

class XImage(ctypes.Structure):
    pass


class XImageFuncs(ctypes.Structure):
    _fields_ = [("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))),
                ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p),
                ("sub_image", ctypes.c_void_p), ("add_pixel", ctypes.c_void_p)]


XImage._fields_ = ([(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] +
                   [("data", ctypes.c_void_p)] +
                   [(name, ctypes.c_int) for name in (
                       "byte_order", "bitmap_unit", "bitmap_bit_order", "bitmap_pad", "depth",
                       "bytes_per_line", "bits_per_pixel")] +
                   [(name, ctypes.c_ulong) for name in ("red_mask", "green_mask", "blue_mask")] +
                   [("obdata", ctypes.c_void_p), ("f", XImageFuncs)])


class XWindowAttributes(ctypes.Structure):
    _fields_ = ([(name, ctypes.c_int) for name in (
        "x", "y", "width", "height", "border_width", "depth")] +
        [("visual", ctypes.c_void_p), ("root", ctypes.c_ulong)] +
        [(name, ctypes.c_int) for name in (
            "window_class", "bit_gravity", "win_gravity", "backing_store")] +
        [("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
         ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
         ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
         ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
         ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
         ("screen", ctypes.c_void_p)])


X11 = None
ERROR_HANDLER = None


def xlib():
    global X11, ERROR_HANDLER
    if X11 is None:
        X11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        X11.XOpenDisplay.restype = ctypes.c_void_p
        X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        X11.XDefaultRootWindow.restype = ctypes.c_ulong
        X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        X11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 4
        X11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        X11.XGetImage.restype = ctypes.POINTER(XImage)
        X11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        X11.XFree.argtypes = [ctypes.c_void_p]
        X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window may go between two requests: its errors are no reason to end the bench.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        ERROR_HANDLER = handler_type(lambda display, event: 0)
        X11.XSetErrorHandler(ERROR_HANDLER)
        X11.XInitThreads()
    return X11


def shows_a_picture(x, display, window, width, height):
    """True when the window's middle (up to 640x480) holds two colours or more: a blank or
    black window does not count as a frame."""
    w, h = min(width, 640), min(height, 480)
    image = x.XGetImage(display, window, (width - w) // 2, (height - h) // 2, w, h,
                        0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
    if not image:
        return False
    try:
        contents = image.contents
        if contents.bits_per_pixel != 32:
            return False
        pixels = memoryview(ctypes.string_at(contents.data, contents.bytes_per_line * h))
        pixels = pixels.cast("I")
        sample = set(pixels[::7])
        return len({p & 0xFFFFFF for p in sample}) >= 2
    finally:
        contents.f.destroy_image(image)


def watch_first_frame(display_name, start, result, stop):
    """Polls the display every 2 ms until a top-level window shows a picture."""
    x = xlib()
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        return
    try:
        root = x.XDefaultRootWindow(display)
        while not stop.is_set() and time.monotonic() - start < 20:
            root_return, parent_return = ctypes.c_ulong(), ctypes.c_ulong()
            kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if x.XQueryTree(display, root, ctypes.byref(root_return), ctypes.byref(parent_return),
                            ctypes.byref(kids), ctypes.byref(count)):
                windows = [kids[i] for i in range(count.value)]
                if kids:
                    x.XFree(kids)
                for window in windows:
                    attributes = XWindowAttributes()
                    if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
                        continue
                    if (attributes.map_state != 2 or attributes.window_class != 1 or
                            attributes.width * attributes.height < 2000):
                        continue
                    if shows_a_picture(x, display, window, attributes.width, attributes.height):
                        result["first_frame_ms"] = (time.monotonic() - start) * 1e3
                        result["window"] = (attributes.width, attributes.height)
                        return
            time.sleep(0.002)
    finally:
        x.XCloseDisplay(display)


class Xvfb:
    def __init__(self):
        self.process, self.name = start_xvfb(SCREEN, ["-br"])

    def close(self):
        end_processes([self.process.pid])
        self.process.wait()


def gnome_clocks_world(directory):
    """A private configuration for GNOME Clocks with our 22 places as world clocks, compiled
    into a dconf database of its own; the environment that points it there."""
    places = [("New York", "United States"), ("Hamilton", "Bermuda"),
              ("Rio de Janeiro", "Brazil"), ("Ponta Delgada", "Portugal"),
              ("London", "United Kingdom"), ("Berlin", "Germany"), ("Dakar", "Senegal"),
              ("Istanbul", "Turkey"), ("Helsinki", "Finland"), ("Moscow", "Russia"),
              ("Johannesburg", "South Africa"), ("Nairobi", "Kenya"), ("Tehran", "Iran"),
              ("Bangkok", "Thailand"), ("Beijing", "China"), ("Tokyo", "Japan"),
              ("Sydney", "Australia"), ("Apia", "Samoa"), ("Honolulu", "United States"),
              ("San Francisco", "United States"), ("Anchorage", "United States"),
              ("Denver", "United States")]
    assert len(places) == 22
    # The cities and weather stations of the world database the clock itself uses.
    tree = ET.parse("/usr/share/libgweather-4/Locations.xml").getroot()
    stations, cities = [], {}

    def walk(element, context):
        for child in element:
            coordinates = child.findtext("coordinates")
            if child.tag == "location" and child.findtext("code") and coordinates:
                stations.append((child.findtext("code"), *map(float, coordinates.split())))
            elif child.tag == "city" and child.find("_name") is not None and coordinates:
                cities.setdefault(child.find("_name").text, []).append(
                    (context, *map(float, coordinates.split())))
            else:
                name = child.findtext("_name") or child.findtext("name") or ""
                walk(child, context + [name])
    walk(tree, [])

    def distance(lat1, lon1, lat2, lon2):
        lat1, lon1, lat2, lon2 = map(math.radians, (lat1, lon1, lat2, lon2))
        return math.acos(min(1.0, math.sin(lat1) * math.sin(lat2) +
                             math.cos(lat1) * math.cos(lat2) * math.cos(lon1 - lon2)))

    clocks = []
    for name, country in places:
        _, lat, lon = next(c for c in cities[name] if country in c[0])
        code, station_lat, station_lon = min(stations,
                                             key=lambda s: distance(lat, lon, s[1], s[2]))
        clocks.append("{'location': <(uint32 2, <('%s', '%s', true, [(%r, %r)], [(%r, %r)])>)>}" % (
            name, code, math.radians(lat), math.radians(lon), math.radians(station_lat),
            math.radians(station_lon)))
    keyfiles = os.path.join(directory, "keyfiles")
    config = os.path.join(directory, "config")
    os.makedirs(keyfiles)
    os.makedirs(os.path.join(config, "dconf"))
    with open(os.path.join(keyfiles, "clocks"), "w") as f:
        f.write("[org/gnome/clocks]\nworld-clocks=[%s]\n" % ", ".join(clocks))
    subprocess.run(["dconf", "compile", os.path.join(config, "dconf", "user"), keyfiles],
                   check=True, timeout=30)
    runtime = os.path.join(directory, "runtime")
    os.makedirs(runtime, mode=0o700)
    return {"XDG_CONFIG_HOME": config, "XDG_DATA_HOME": os.path.join(directory, "data"),
            "XDG_CACHE_HOME": os.path.join(directory, "cache"), "XDG_RUNTIME_DIR": runtime,
            "GSETTINGS_BACKEND": "dconf"}


def run_window(command, ready_s, key, warm_up_s, measure_s, private_world=False,
               process_name=None):
    directory = tempfile.mkdtemp(prefix="stundenring-bench-")
    server = Xvfb()
    process = None
    try:
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                    "DBUS_SESSION_BUS_ADDRESS")}
        environment.update(DISPLAY=server.name, LANG="C.UTF-8")
        if private_world:
            environment.update(gnome_clocks_world(directory))
        result, stop = {}, threading.Event()
        start = time.monotonic()
        process = subprocess.Popen(DROP_CLOCK_RIGHT + command, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        watcher = threading.Thread(target=watch_first_frame,
                                   args=(server.name, start, result, stop))
        watcher.start()
        pid = process.pid
        if process_name is not None:  # the clock itself, below its session bus
            deadline = time.monotonic() + 10
            pid = None
            while pid is None and time.monotonic() < deadline:
                pid = next((p for p in descendants(process.pid) if comm(p) == process_name),
                           None)
                time.sleep(0.01)
            if pid is None:
                raise Failure(f"no process {process_name}")
        sleep_until(start + ready_s)
        origin = time.monotonic()
        if key:
            subprocess.run(["xdotool", "key", "space"], env=environment, timeout=20, check=True,
                           stdin=subprocess.DEVNULL, capture_output=True)
        _, figures = measure_window(pid, server.process.pid, origin, warm_up_s, measure_s,
                                    lambda: process.poll() is None)
        stop.set()
        watcher.join()
        figures["first_frame_ms"] = result.get("first_frame_ms")
        return figures
    finally:
        if process is not None:
            end_processes(descendants(process.pid) + [process.pid])
            process.wait()
        server.close()
        shutil.rmtree(directory, ignore_errors=True)


# --- The suite ---------------------------------------------------------------------------------

# Our overview is whole once the intro (1.4 s) and one round of the 22 rows (3.6 s) are done;
# the menu is reached with a blank once the intro is over. The warm-up begins then.
OVERVIEW_READY_S = 5.2
MENU_KEY_S = 2.0


def scenarios(program):
    """Name, kind, command, seconds until its steady screen shows, whether a blank then
    takes it to the menu, extra arguments."""
    return [
        ("terminal_overview", "terminal", [program], OVERVIEW_READY_S, False, {}),
        ("terminal_menu", "terminal", [program], MENU_KEY_S, True, {}),
        ("tty_clock", "terminal", ["tty-clock", "-s", "-c"], 0, False, {}),
        ("tty_clock_6", "terminal", ["tty-clock", "-s", "-c", "-d", "0", "-a", "166666666"],
         0, False, {}),
        ("terminal_floor", "terminal",
         [os.path.join(os.path.dirname(program), "bench", "bench_cadence"), "terminal_floor"],
         0, False, {}),
        ("window_overview", "window", [program], OVERVIEW_READY_S, False, {}),
        ("window_menu", "window", [program], MENU_KEY_S, True, {}),
        ("xclock", "window", ["xclock", "-digital", "-update", "1"], 0, False, {}),
        ("gnome_clocks", "window", ["dbus-run-session", "--", "gnome-clocks"], 0, False,
         {"private_world": True, "process_name": "gnome-clocks"}),
    ]


def run_one(kind, command, ready_s, key, extra, warm_up_s, measure_s):
    try:
        if kind == "terminal":
            return run_terminal(command, ready_s, key, warm_up_s, measure_s)
        return run_window(command, ready_s, key, warm_up_s, measure_s, **extra)
    except (Failure, OSError, subprocess.SubprocessError) as error:
        return {"error": str(error)}


def run_suite(program, runs, warm_up_s, measure_s, parallel, stagger_s=1.0, log=print):
    """Every scenario `runs` times; within a round up to `parallel` at once, started
    `stagger_s` apart so that their start-ups do not meet. Returns {name: [figures...]}."""
    results = {name: [] for name, *_ in scenarios(program)}
    for round_number in range(runs):
        log(f"resources: round {round_number + 1} of {runs}")
        pending = list(scenarios(program))
        threads = []
        while pending or threads:
            threads = [t for t in threads if t.is_alive()]
            if pending and len(threads) < parallel:
                name, kind, command, ready_s, key, extra = pending.pop(0)

                def work(name=name, kind=kind, command=command, ready_s=ready_s, key=key,
                         extra=extra):
                    results[name].append(run_one(kind, command, ready_s, key, extra, warm_up_s,
                                                 measure_s))
                thread = threading.Thread(target=work)
                thread.start()
                threads.append(thread)
                time.sleep(stagger_s)
            else:
                time.sleep(0.1)
    return results
