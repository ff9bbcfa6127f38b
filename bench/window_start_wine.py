#!/usr/bin/env python3
"""Start-up of the Windows window under wine beside the Linux window, on one Xvfb.

The same probe as window_start.py (bench/FirstPaintProbe.cpp, linked into both bench builds):
with SARNOVIK_EXIT_AFTER_FIRST_PAINT=1 each program prints the wall-clock time once its
first paint has been delivered and ends. Start-up is that moment minus the moment just
before the spawn. The Linux window runs with Qt's xcb platform, sarnovik.exe with Qt's
Windows platform under wine; both draw on the same Xvfb. Runs alternate.

wine's own start (its loader, the prefix's services) is part of the Windows figure, as it
is for a user who starts the program under wine; the wine server of the prefix is kept
running across runs (started before the warm-up), as it is on a desktop where some wine
program already runs. The peak resident set of the wine process is printed but does not
include the wine server.

Usage: bench/window_start_wine.py [--runs N] [BUILD_DIR] [BUILD_DIR_WINDOWS]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_start import describe, run_once, start_xvfb  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("build_dir_windows", nargs="?", default="build-windows")
    args = parser.parse_args()

    # The window program with the start-up probe (bench builds); the size is the shipped one's.
    linux = os.path.abspath(os.path.join(args.build_dir, "bench", "sarnovik_first_paint"))
    exe = os.path.abspath(os.path.join(args.build_dir_windows, "bench", "sarnovik_first_paint.exe"))
    shipped = os.path.abspath(os.path.join(args.build_dir_windows, "app", "sarnovik.exe"))
    wine = shutil.which("wine")
    for path in (linux, exe):
        if not os.path.exists(path):
            sys.exit(f"{path} not built")
    if not wine:
        sys.exit("wine not found")

    prefix = os.path.abspath(os.path.join(args.build_dir_windows, "wineprefix-bench"))
    runtime = tempfile.mkdtemp(prefix="sarnovik-xdg-")
    os.chmod(runtime, 0o700)
    env = dict(os.environ, SARNOVIK_EXIT_AFTER_FIRST_PAINT="1", XDG_RUNTIME_DIR=runtime,
               WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("QT_QPA_PLATFORM", None)
    programs = {
        "linux (xcb)": [linux],
        "windows (wine)": [wine, exe],
    }
    xvfb, display = start_xvfb()
    env["DISPLAY"] = display
    server = None
    try:
        os.makedirs(prefix, exist_ok=True)
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wine, "wineboot", "-i"], env=env, check=True, **quiet)
        subprocess.run(["wineserver", "-w"], env=env, check=True, **quiet)
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "wine-cjk-font.sh")
        subprocess.run([script], env=env, check=True, **quiet)
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, **quiet)
        for command in programs.values():  # warm the page cache and the prefix, not counted
            run_once(command, env)
        times = {name: [] for name in programs}
        memory = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, command in programs.items():
                ms, mib = run_once(command, env)
                times[name].append(ms)
                memory[name].append(mib)
    finally:
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if server is not None:
            server.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(runtime, ignore_errors=True)

    print(f"window start-up on Xvfb, {args.runs} alternating runs each")
    for name in programs:
        print(f"  {name:15s} exec to first paint: {describe(times[name], 'ms')}")
        print(f"  {name:15s} peak resident set:   {describe(memory[name], 'MiB')}")
    ratio = statistics.median(times["windows (wine)"]) / statistics.median(times["linux (xcb)"])
    print(f"  ratio windows under wine / linux (medians): time {ratio:.2f}")
    print(f"  sarnovik.exe: {os.path.getsize(shipped) / 1e6:.1f} MB ({os.path.getsize(shipped)} bytes)")


if __name__ == "__main__":
    main()
