#!/usr/bin/env python3
"""Start-up of the window program beside a bare Qt window, in the same run.

The window program is measured as bench/sarnovik_first_paint: the shipped program's
main and library with the start-up probe linked in (the shipped sarnovik has no probe).
Each program is started with SARNOVIK_EXIT_AFTER_FIRST_PAINT=1: its probe
(bench/FirstPaintProbe.cpp) prints the wall-clock time once the first paint of a window
has been delivered and ends the event loop. Start-up time is that moment minus the moment
just before the program was spawned; peak memory is the child's maximum resident set
(wait4). Runs alternate between the two programs so that machine noise hits both alike.

A third row, the bare window with a label and a button (--text), shows how much of the
difference any window with text pays; a fourth, the bare window with the window program's
own Chinese texts in its font (--window-texts), is the least those texts cost: the goal is
within 1.15 of it.

Usage: bench/window_start.py [--runs N] [--platform offscreen|xcb] [BUILD_DIR]
With xcb an Xvfb of our own is started on a free display and stopped at the end.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, env):
    program = command[0]
    start = time.time_ns()
    child = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    # Read up to the report, not to the end of the pipe: under wine, services that the
    # program's start brought up (winedevice) inherit the pipe and keep it open.
    out = ""
    for raw in child.stdout:
        out += raw.decode()
        if out.startswith("first-paint-ns ") or "\nfirst-paint-ns " in out:
            break
    _, status, usage = os.wait4(child.pid, 0)
    child.stdout.close()
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{program} exited with {child.returncode}")
    painted = [int(line.split()[1]) for line in out.splitlines() if line.startswith("first-paint-ns ")]
    if not painted:
        sys.exit(f"{program} printed no first-paint time (is the probe linked in?)")
    return (painted[0] - start) / 1e6, usage.ru_maxrss / 1024.0  # ms, MiB


def describe(values, unit):
    return (f"min {min(values):7.1f}  median {statistics.median(values):7.1f}  "
            f"max {max(values):7.1f} {unit}")


def start_xvfb():
    for display in range(90, 120):
        if os.path.exists(f"/tmp/.X11-unix/X{display}") or os.path.exists(f"/tmp/.X{display}-lock"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                return xvfb, f":{display}"
            time.sleep(0.1)
        xvfb.terminate()
        xvfb.wait()
    sys.exit("could not start Xvfb")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--platform", choices=["offscreen", "xcb"], default="offscreen")
    parser.add_argument("build_dir", nargs="?", default="build-bench")
    args = parser.parse_args()

    bare = os.path.join(args.build_dir, "bench", "bare_window")
    programs = {
        "sarnovik": [os.path.join(args.build_dir, "bench", "sarnovik_first_paint")],
        "bare_window": [bare],
        # Not a goal, an explanation: what a label and a button alone add to the bare window.
        "bare+text": [bare, "--text"],
        # The goal's baseline: the same Chinese texts in the same font.
        "bare+texts": [bare, "--window-texts"],
    }
    for path, *_ in programs.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} not built (cmake -DSARNOVIK_BUILD_BENCH=ON, with Qt)")

    runtime = tempfile.mkdtemp(prefix="sarnovik-xdg-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, SARNOVIK_EXIT_AFTER_FIRST_PAINT="1", QT_QPA_PLATFORM=args.platform,
               XDG_RUNTIME_DIR=runtime)
    xvfb = None
    if args.platform == "xcb":
        xvfb, display = start_xvfb()
        env["DISPLAY"] = display
    try:
        for path in programs.values():  # warm the page cache, not counted
            run_once(path, env)
        times = {name: [] for name in programs}
        memory = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, path in programs.items():
                ms, mib = run_once(path, env)
                times[name].append(ms)
                memory[name].append(mib)
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)

    print(f"window start-up, {args.runs} alternating runs each, QT_QPA_PLATFORM={args.platform}")
    for name in programs:
        print(f"  {name:12s} exec to first paint: {describe(times[name], 'ms')}")
        print(f"  {name:12s} peak resident set:   {describe(memory[name], 'MiB')}")
    t_ratio = statistics.median(times["sarnovik"]) / statistics.median(times["bare_window"])
    m_ratio = statistics.median(memory["sarnovik"]) / statistics.median(memory["bare_window"])
    print(f"  ratio sarnovik / bare window (medians): time {t_ratio:.2f}, memory {m_ratio:.2f}  (goal: at most 1.3)")
    t_text = statistics.median(times["sarnovik"]) / statistics.median(times["bare+text"])
    m_text = statistics.median(memory["sarnovik"]) / statistics.median(memory["bare+text"])
    print(f"  ratio sarnovik / bare window with a label and a button: time {t_text:.2f}, memory {m_text:.2f}")
    t_same = statistics.median(times["sarnovik"]) / statistics.median(times["bare+texts"])
    m_same = statistics.median(memory["sarnovik"]) / statistics.median(memory["bare+texts"])
    print(f"  ratio sarnovik / bare window with the same texts in the same font: time {t_same:.2f}, "
          f"memory {m_same:.2f}  (goal: at most 1.15)")


if __name__ == "__main__":
    main()
