#!/usr/bin/env python3
"""Runs the whole benchmark suite and prints one table of its figures against their goals.

The table is also written as Markdown, and the raw figures as JSON beside it.

Usage: run_bench.py [--build-dir build-bench] [--out build/bench/results.md] [--runs 3]
                    [--seconds 60] [--warm-up 3] [--periods 130] [--web-dir build-web]
Speed goals are reported, never enforced: the exit status is 0 whatever the figures.
"""

import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import resources  # noqa: E402
import web_bench  # noqa: E402

PASS_MS = 3 / 18.2065 * 1e3


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_json(command, timeout):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                            stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: status {result.returncode}: "
                           f"{result.stderr.strip()[-500:]}")
    return json.loads(result.stdout)


# --- Formatting ----------------------------------------------------------------------------

def number(value, digits=2):
    if value is None:
        return "–"
    if isinstance(value, str):
        return value
    if value != 0 and abs(value) < 10 ** -digits:
        return f"{value:.{digits}g}"
    return f"{value:.{digits}f}"


def spread(values, digits=2):
    """Median (min–max) of the runs that gave a figure."""
    values = [v for v in values if v is not None]
    if not values:
        return "–"
    if len(values) == 1:
        return number(values[0], digits)
    return (f"{number(statistics.median(values), digits)} "
            f"({number(min(values), digits)}–{number(max(values), digits)})")


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratio(ours, theirs):
    if ours is None or theirs is None or theirs == 0:
        return "–"
    return f"{ours / theirs:.2g}×"


def verdict(value, limit):
    if value is None:
        return "–"
    return "met" if value <= limit else "**missed**"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


# --- The parts ---------------------------------------------------------------------------

def micro_figures(build_dir):
    data = run_json([os.path.join(build_dir, "bench", "bench_micro"), "--benchmark_format=json"],
                    timeout=600)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    figures = {}
    for entry in data["benchmarks"]:
        name = entry["name"].split("/")[0]
        if entry.get("error_occurred"):
            figures[name] = {"error": entry.get("error_message", "error")}
            continue
        figures[name] = dict(entry)
        figures[name]["us"] = entry["real_time"] * scale[entry["time_unit"]]
        # Inverted rates come as seconds an item.
        for counter in ("us_per_pass", "us_per_turn"):
            if counter in entry:
                figures[name][counter] = entry[counter] * 1e6
    return figures


def micro_table(micro):
    def us(name, counter=None):
        entry = micro.get(name, {})
        if "error" in entry or not entry:
            return None
        return entry[counter] if counter else entry["us"]

    rows = []
    for label, value, goal_us, unit in [
        ("one main-cycle pass's own work, virtual machine", us("main_cycle_pass", "us_per_pass"),
         20, "µs"),
        ("the same pass with `--true-zones` (goal: 10 µs more)",
         us("main_cycle_pass_true_zones", "us_per_pass"),
         None if us("main_cycle_pass", "us_per_pass") is None else
         round(us("main_cycle_pass", "us_per_pass") + 10, 1), "µs"),
        ("the same pass with seven own places (goal: no more than with `--true-zones`)",
         us("main_cycle_pass_own_places", "us_per_pass"),
         None if us("main_cycle_pass_true_zones", "us_per_pass") is None else
         round(us("main_cycle_pass_true_zones", "us_per_pass"), 3), "µs"),
        ("one row's true local time (`select_city_at`)", us("select_city_true_zones"), 10, "µs"),
        ("one turn of the menu loop's own work, virtual machine",
         us("menu_loop_turn", "us_per_turn"), None, "µs"),
        ("terminal: diff of a frame with one changed row", us("terminal_diff_one_row"), 100,
         "µs"),
        ("window: a whole new 640×350 frame shown (palette conversion + 4:3 stretch, "
         "SDL offscreen)", us("window_whole_frame"), 1000, "µs"),
        ("window: one pass's changes painted (header digits + one city row, 1280×960)",
         us("window_pass_painted"), 50, "µs"),
        ("window: the same shrunk to 533×400 and averaged (full screen on 800×400)",
         us("window_pass_painted_shrunk"), 50, "µs"),
        ("`format_decimal(hour, 0)`", us("format_decimal_hour"), 1, "µs"),
        ("`format_decimal(7.05, 2)`", us("format_decimal_fraction"), 1, "µs"),
        ("`number_to_text(14)`", us("number_to_text_whole"), 1, "µs"),
        ("`number_to_text(1/3)`", us("number_to_text_fraction"), 1, "µs"),
    ]:
        rows.append([label, f"≤ {goal_us} {unit}" if goal_us else "–",
                     f"{number(value, 3)} {unit}" if value is not None else "–",
                     verdict(value, goal_us) if goal_us else ""])
    return table(["Micro-benchmark (Google Benchmark, wall time)", "Goal", "Measured", ""], rows)


def growth_table(growth):
    rows = [[f"{g['passes']:,}".replace(",", " "), number(g["us_per_pass"], 3),
             f"{g['heap_in_use_bytes']:,}".replace(",", " "), g["rss_kb"]] for g in growth]
    first, last = growth[0], growth[-1]
    steady = (last["heap_in_use_bytes"] <= first["heap_in_use_bytes"] + 1024 and
              last["us_per_pass"] <= first["us_per_pass"] * 1.5)
    note = ("met: neither the heap in use nor the cost of a pass grows" if steady else
            "**missed**: the run grows")
    return table(["Passes of one live run (virtual machine)", "µs per pass (next 10 000)",
                  "heap in use (bytes)", "resident (kB)"], rows) + "\n\n" + note


def cadence_table(live, own_time, latency, wakes):
    deviation, late = live["deviation"], live["pause_end_late"]
    mean_error = live["mean_error_percent"]
    in_range = (own_time["shortest_s"] - 0.002 <= own_time["length_s"] <=
                own_time["longest_s"] + 0.002)
    ns, pp, pd = latency["clock_nanosleep"], latency["epoll"], latency["epoll_period_deviation"]
    rows = [
        ["mean pass period", f"{PASS_MS:.3f} ms ± 0.1 %",
         f"{live['mean_ms']:.4f} ms ({mean_error:+.4f} %)",
         "met" if abs(mean_error) <= 0.1 else "**missed**"],
        ["\\|period − 3 ticks\\|, p50", "–", f"{deviation['p50_us']:.0f} µs", ""],
        ["\\|period − 3 ticks\\|, p99", "< 1 ms, or within the machine's own limit below",
         f"{deviation['p99_us']:.0f} µs",
         "met" if deviation["p99_us"] < 1000 or deviation["p99_us"] <= pd["p99_us"]
         else "**missed**"],
        ["\\|period − 3 ticks\\|, max", "–", f"{deviation['max_us']:.0f} µs", ""],
        ["wake-up after its 3-tick grid instant (the pause's deadline), p50 / p99 / max",
         "p99 < 1 ms, or within the machine's own limit below",
         f"{late['p50_us']:.0f} / {late['p99_us']:.0f} / {late['max_us']:.0f} µs",
         "met" if late["p99_us"] < 1000 or late["p99_us"] <= pp["p99_us"] else "**missed**"],
        [f"whole own-time run (129 passes, {own_time['wakes']} wake-ups)",
         f"≈ 21.26 s ({own_time['shortest_s']:.2f}–{own_time['longest_s']:.2f} s: 386–387 "
         "ticks)", f"{own_time['length_s']:.3f} s", "met" if in_range else "**missed**"],
        [f"physical limit: wake-up latency of `clock_nanosleep`, {latency['sleep_ms']:.1f} ms "
         "sleeps, p50 / p99 / max", "–",
         f"{ns['p50_us']:.0f} / {ns['p99_us']:.0f} / {ns['max_us']:.0f} µs", ""],
        ["physical limit: the same for `epoll_pwait2` (how the terminal and window machines sleep)", "–",
         f"{pp['p50_us']:.0f} / {pp['p99_us']:.0f} / {pp['max_us']:.0f} µs", ""],
        ["physical limit of \\|period − 3 ticks\\|: change of `epoll_pwait2`'s lateness from one "
         "wake-up to the next, p50 / p99 / max", "–",
         f"{pd['p50_us']:.0f} / {pd['p99_us']:.0f} / {pd['max_us']:.0f} µs", ""],
        ["pass periods within 1 ms of 3 ticks", "–",
         f"{live['periods'] - live['periods_over_1ms']} of {live['periods']}", ""],
        ["wake-ups within 1 ms of their 3-tick grid instant", "–",
         f"{late['n'] - live['wakes_over_1ms']} of {late['n']}", ""],
    ] + [[f"physical limit: CPU of the wake-ups alone, a process sleeping in `epoll_pwait2` "
          f"{w['per_second']:.1f} times a second", "–",
          f"{w['cpu_percent']:.4f} % of a core ({w['us_per_wake']:.0f} µs a wake)", ""]
         for w in wakes]
    return table([f"Cadence on the real timer ({live['periods']} wake-ups)", "Goal",
                  "Measured", ""], rows)


def below_floor(verdict_text, goal, floor):
    """A missed goal that even the physical limit misses says so."""
    if verdict_text.startswith("**missed") and floor is not None and floor > goal:
        return verdict_text + " (below the physical limit)"
    return verdict_text


def resource_tables(results):
    def values(name, key):
        return [r.get(key) for r in results[name] if "error" not in r]

    def med(name, key):
        return median(values(name, key))

    def cell(name, key, digits=2):
        return spread(values(name, key), digits)

    def side_by_side(specs, overview, menu, peer, other_peer, headers):
        """Our overview and menu beside two peers, with the overview's ratios to each."""
        rows = []
        for label, key, digits, goal, met in specs:
            ours = med(overview, key)
            rows.append([label, cell(overview, key, digits), cell(menu, key, digits),
                         cell(peer, key, digits), cell(other_peer, key, digits),
                         ratio(ours, med(peer, key)), ratio(ours, med(other_peer, key)), goal,
                         met()])
        return table(headers + ["Goal", ""], rows)

    terminal = [
        ["CPU % of one core", "cpu_percent", 3, "overview ≤ 0.6 × `tty-clock -s -c`",
         lambda: below_floor(verdict(med("terminal_overview", "cpu_percent"),
                                     0.6 * (med("tty_clock", "cpu_percent") or 0)),
                             0.6 * (med("tty_clock", "cpu_percent") or 0),
                             med("terminal_floor", "cpu_percent"))],
        ["wake-ups a second (every thread)", "wakeups_per_s", 2, "overview ≤ 1.5, menu ≤ 1.1",
         lambda: f"{verdict(med('terminal_overview', 'wakeups_per_s'), 1.5)}, "
                 f"{verdict(med('terminal_menu', 'wakeups_per_s'), 1.1)}"],
        ["tmux server CPU %", "server_cpu_percent", 3, "–", lambda: ""],
        ["resident, peak (MB)", "rss_peak_mb", 2, "≤ 6",
         lambda: verdict(max(med("terminal_overview", "rss_peak_mb") or 0,
                             med("terminal_menu", "rss_peak_mb") or 0), 6)],
        ["resident, steady (MB)", "rss_steady_mb", 2, "–", lambda: ""],
        ["bytes a second to the terminal", "bytes_per_s", 0, "overview ≤ 60",
         lambda: verdict(med("terminal_overview", "bytes_per_s"), 60)],
        ["exec to first frame (ms)", "first_frame_ms", 1, "≤ 30",
         lambda: verdict(med("terminal_overview", "first_frame_ms"), 30)],
    ]
    terminal_table = side_by_side(
        terminal, "terminal_overview", "terminal_menu", "tty_clock", "tty_clock_6",
        ["Terminal machine, tmux 80×25", "Stundenring overview (6 rows/s)", "Stundenring menu",
         "`tty-clock -s -c`", "`tty-clock -s -c -d 0 -a 166666666`", "overview ÷ tty-clock",
         "overview ÷ tty-clock 6/s"])

    floor = table(
        ["Physical limit in the same run, tmux 80×25", "CPU % of one core",
         "wake-ups a second (every thread)", "bytes a second to the terminal"],
        [["a process that only wakes as each second begins and writes it to its terminal "
          "(`bench_cadence terminal_floor`)", cell("terminal_floor", "cpu_percent", 3),
          cell("terminal_floor", "wakeups_per_s", 2), cell("terminal_floor", "bytes_per_s", 0)]])
    terminal_table += "\n\n" + floor

    window = [
        ["CPU % of one core", "cpu_percent", 3, "overview ≤ xclock",
         lambda: verdict(med("window_overview", "cpu_percent"),
                         med("xclock", "cpu_percent") or 0)],
        ["wake-ups a second (every thread)", "wakeups_per_s", 2, "overview ≤ 1.5, menu ≤ 1.1",
         lambda: f"{verdict(med('window_overview', 'wakeups_per_s'), 1.5)}, "
                 f"{verdict(med('window_menu', 'wakeups_per_s'), 1.1)}"],
        ["X server (Xvfb) CPU %", "server_cpu_percent", 3, "overview ≤ xclock's",
         lambda: verdict(med("window_overview", "server_cpu_percent"),
                         med("xclock", "server_cpu_percent") or 0)],
        ["resident, peak (MB)", "rss_peak_mb", 1, "≤ 40",
         lambda: verdict(max(med("window_overview", "rss_peak_mb") or 0,
                             med("window_menu", "rss_peak_mb") or 0), 40)],
        ["resident, steady (MB)", "rss_steady_mb", 1, "–", lambda: ""],
        ["exec to first frame (ms)", "first_frame_ms", 0, "≤ 100",
         lambda: verdict(med("window_overview", "first_frame_ms"), 100)],
    ]
    window_table = side_by_side(
        window, "window_overview", "window_menu", "xclock", "gnome_clocks",
        ["Window machine, Xvfb 1280×1024", "Stundenring overview", "Stundenring menu",
         "`xclock -digital -update 1`", "GNOME Clocks, 22 world clocks",
         "overview ÷ xclock", "overview ÷ GNOME Clocks"])
    errors = [f"{name}: {r['error']}" for name, runs in results.items() for r in runs
              if "error" in r]
    return terminal_table, window_table, errors


def machine_line():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f
                         if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"{os.cpu_count()} cores ({model}), Linux {platform.release()}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default="build-bench")
    parser.add_argument("--out", default="build/bench/results.md")
    parser.add_argument("--runs", type=int, default=3)
    # A whole minute: the overview's wake-ups follow the minute (a burst of row updates after
    # each boundary), so a shorter window holds one boundary or none and misstates its rate.
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--warm-up", type=float, default=3)
    parser.add_argument("--periods", type=int, default=130)
    parser.add_argument("--web-dir", default="build-web")
    arguments = parser.parse_args()
    build_dir = os.path.abspath(arguments.build_dir)
    program = os.path.join(build_dir, "stundenring")
    cadence = os.path.join(build_dir, "bench", "bench_cadence")
    began = time.monotonic()
    load_before = os.getloadavg()[0]

    log("micro-benchmarks")
    micro = micro_figures(build_dir)
    log("growth over 10^6 passes")
    growth = run_json([os.path.join(build_dir, "bench", "bench_growth")], timeout=600)

    log(f"cadence: {arguments.periods} pass periods, beside the kernel's own wake-ups")
    latency_run = subprocess.Popen([cadence, "latency", str(arguments.periods + 1), "164776"],
                                   stdout=subprocess.PIPE, text=True)
    live = run_json([cadence, "live", str(arguments.periods)], timeout=600)
    latency = json.loads(latency_run.communicate(timeout=600)[0])

    # The own-time run lasts 21 s and only sleeps, as do the wake-ups alone (30 s each, six
    # times and once a second): they run beside the resource measurements, under their load.
    own_time_run = subprocess.Popen([cadence, "own_time"], stdout=subprocess.PIPE, text=True)
    wake_runs = [subprocess.Popen([cadence, "wakes", str(count), str(sleep_us)],
                                  stdout=subprocess.PIPE, text=True)
                 for count, sleep_us in ((182, 164776), (30, 1000000))]
    cores = os.cpu_count() or 1
    parallel = 8 if cores >= 8 else max(1, cores // 2)
    runs, seconds = arguments.runs, arguments.seconds
    per_round_s = (arguments.warm_up + seconds + 10) * -(-8 // parallel)
    reduced = runs * per_round_s > 480
    if reduced:
        runs, seconds = 2, 20
    log(f"resources: {runs} runs of {seconds:g} s after a {arguments.warm_up:g} s warm-up, "
        f"{parallel} at a time")
    results = resources.run_suite(program, runs, arguments.warm_up, seconds, parallel, log=log)
    own_time = json.loads(own_time_run.communicate(timeout=600)[0])
    wakes = [json.loads(run.communicate(timeout=600)[0]) for run in wake_runs]
    web = web_bench.web_figures(os.path.abspath(arguments.web_dir), log)

    terminal_table, window_table, errors = resource_tables(results)
    stat_gap = max((abs(r["stat_cpu_percent"] - r["cpu_percent"]) for runs_ in results.values()
                    for r in runs_ if "error" not in r), default=0)
    took = time.monotonic() - began
    today = datetime.date.today().isoformat()
    method = (
        f"{runs} runs of {seconds:g} s each after a {arguments.warm_up:g} s warm-up; median "
        "(min–max). The warm-up begins when the steady screen shows: for our overview after "
        "the intro and the first round of its 22 rows (5.2 s), for the menu when the blank "
        f"that opens it is typed (2 s). Up to {parallel} programs were measured at a time, "
        "each in a tmux server or on an Xvfb display of its own, started 1 s apart."
        + (f" Reduced from {arguments.runs} runs of {arguments.seconds:g} s to keep the suite "
           "short on this machine." if reduced else ""))
    notes = [
        f"Measured {today} on {machine_line()}; the suite took {took / 60:.1f} min, with a load "
        f"average of {load_before:.1f} as it began and {os.getloadavg()[0]:.1f} as it ended "
        "(a busy machine slows every program measured alike).",
        "Reproduce: `make bench` (sets up the peers with `scripts/setup-debian bench`, builds in "
        "Release in `build-bench/`, runs `bench/run_bench.py`, writes "
        "`build/bench/results.md`).",
        "",
        cadence_table(live, own_time, latency, wakes),
        "",
        "Cadence: the main cycle of the live overview on a machine with the real monotonic clock "
        "and the machines' `epoll_pwait2` sleep, its screen kept only in memory. The sleeps "
        "of the physical limit ran beside it, at the same moments.",
        "",
        terminal_table,
        "",
        window_table,
        "",
        f"Resources: {method} CPU is the process's own CPU clock (ns); `/proc/PID/stat`'s "
        f"utime+stime, read in 10 ms ticks at both ends, agree within them (largest gap "
        f"{stat_gap:.3f} % of a core). "
        "Resident memory is VmHWM (peak) and the median of VmRSS sampled every second "
        "(steady). Bytes are counted by a pty recorder between the program and tmux. The "
        "first frame is, in a terminal, the end of the first burst of output (writes less than "
        "10 ms apart) after exec; on X, the moment a mapped top-level window first shows two "
        "colours or more, polled every 2 ms through Xlib. Every program runs without the right "
        "to set the clock; GNOME Clocks runs under `dbus-run-session` with a private dconf "
        "database holding our 22 places as world clocks, its own process measured.",
        "",
        web_bench.web_table(web),
        "",
        micro_table(micro),
        "",
        growth_table(growth),
    ]
    if errors:
        notes += ["", "Runs that gave no figures: " + "; ".join(errors)]
    text = "\n".join(notes) + "\n"
    print(text)
    os.makedirs(os.path.dirname(os.path.abspath(arguments.out)), exist_ok=True)
    with open(arguments.out, "w") as f:
        f.write(text)
    with open(os.path.splitext(arguments.out)[0] + ".json", "w") as f:
        json.dump({"date": today, "machine": machine_line(), "cadence": live,
                   "own_time": own_time, "latency": latency, "wakes": wakes, "micro": micro,
                   "growth": growth, "resources": results, "web": web}, f, indent=1,
                  default=str)
    log(f"written to {arguments.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
