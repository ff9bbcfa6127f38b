#!/usr/bin/env python3
"""Several SNTP servers behind an emulated wide-area link: the error of the combined step.

Three SNTP servers on loopback each serve the true time plus the same known offset. Each
sits behind a UDP relay of this script's own (this machine's kernel has no netem) that
holds every datagram 20 ms +- 5 ms on its way to the server and 30 ms +- 5 ms on its way
back, and drops 1 % of them each way. Then, round after round:

  - sarnovik-cli --sync --json with the three servers, run without the right to set the
    clock (it says what it would step by: the offset the majority agree on); each server is
    asked once, as by default, or --samples N times (2 s apart, the lowest delay kept), and
  - chronyd -Q with the same three servers (iburst), which measures and never sets,

and the error of each is its offset less the known one. Also the wall time of one
sarnovik-cli --sync of the three servers.

Run it inside a namespace of its own where nothing can set the clock, e.g.
  shared/tools/sandbox bench/wan_sync.py [--rounds 30] [--samples N] [BUILD_DIR]
Neither program is ever able to change the clock there.
"""

import argparse
import json
import os
import random
import re
import select
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

NTP_TO_UNIX = 2208988800
OFFSET = 0.250  # what every server's clock is ahead by, seconds


def ntp_stamp(t):
    seconds = int(t)
    return ((seconds + NTP_TO_UNIX) << 32) | int((t - seconds) * (1 << 32))


def serve_sntp(sock, stop):
    """An SNTP server whose clock is OFFSET ahead of ours; precise to what Python allows."""
    while not stop.is_set():
        if not select.select([sock], [], [], 0.1)[0]:
            continue
        data, peer = sock.recvfrom(512)
        received = time.time() + OFFSET
        if len(data) < 48:
            continue
        origin = data[40:48]
        header = struct.pack("!BBbbII4s", (0 << 6) | (4 << 3) | 4, 2, 6, -20, 0, 0x00010000 // 200, b"\x7f\x00\x00\x01")
        reference = struct.pack("!Q", ntp_stamp(received - 16))
        answer = header + reference + origin + struct.pack("!Q", ntp_stamp(received))
        answer += struct.pack("!Q", ntp_stamp(time.time() + OFFSET))
        sock.sendto(answer, peer)


class Relay:
    """A UDP relay: client <-> relay port <-> server, with delays and losses."""

    def __init__(self, server_port, rng):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.server = ("127.0.0.1", server_port)
        self.rng = rng
        self.lock = threading.Lock()
        self.peers = {}  # the upstream socket of each client
        self.clients = {}  # and the client of each upstream socket
        self.queue = []  # (due, socket, bytes, address)
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self.receive, daemon=True),
                        threading.Thread(target=self.deliver, daemon=True)]
        for t in self.threads:
            t.start()

    def later(self, delay, sock, data, address):
        if self.rng.random() < 0.01:
            return  # lost
        with self.lock:
            self.queue.append((time.monotonic() + max(0.0, delay), sock, data, address))

    def receive(self):
        while not self.stop.is_set():
            socks = [self.sock] + list(self.peers.values())
            for s in select.select(socks, [], [], 0.05)[0]:
                data, address = s.recvfrom(2048)
                if s is self.sock:
                    up = self.peers.get(address)
                    if up is None:
                        up = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                        up.bind(("127.0.0.1", 0))
                        self.clients[up] = address
                        self.peers[address] = up
                    self.later(self.rng.gauss(0.020, 0.005 / 2), up, data, self.server)
                else:
                    self.later(self.rng.gauss(0.030, 0.005 / 2), self.sock, data, self.clients[s])

    def deliver(self):
        while not self.stop.is_set():
            now = time.monotonic()
            with self.lock:
                due = [q for q in self.queue if q[0] <= now]
                self.queue = [q for q in self.queue if q[0] > now]
            for _, s, data, address in due:
                s.sendto(data, address)
            time.sleep(0.0005)


def chronyd_offset(ports, workdir):
    conf = os.path.join(workdir, "chrony.conf")
    with open(conf, "w") as f:
        for p in ports:
            f.write(f"server 127.0.0.1 port {p} iburst minpoll 0 maxpoll 0\n")
        f.write(f"pidfile {workdir}/chronyd.pid\ncmdport 0\nbindcmdaddress {workdir}/chronyd.sock\n")
        f.write(f"driftfile {workdir}/drift\n")
    start = time.monotonic()
    out = subprocess.run(["chronyd", "-Q", "-f", conf, "-u", "root"], capture_output=True, text=True, timeout=120)
    took = time.monotonic() - start
    m = re.search(r"System clock wrong by ([-0-9.]+) seconds", out.stdout + out.stderr)
    if not m:
        return None, took
    # "wrong by +0.25 seconds": the clock is that far behind the servers.
    return float(m.group(1)), took


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--samples", type=int, default=1, help="sarnovik-cli --samples (default 1: its default)")
    parser.add_argument("build", nargs="?", default="build")
    args = parser.parse_args()
    cli = os.path.join(args.build, "cli", "sarnovik-cli")
    if not os.access(cli, os.X_OK):
        sys.exit(f"{cli} not built")
    rng = random.Random(20261215)
    stop = threading.Event()
    relays = []
    for _ in range(3):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.1", 0))
        threading.Thread(target=serve_sntp, args=(s, stop), daemon=True).start()
        relays.append(Relay(s.getsockname()[1], rng))
    ports = [r.port for r in relays]
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/no-bus-for-a-bench")
    ours, theirs, walls, chrony_walls = [], [], [], []
    with tempfile.TemporaryDirectory() as workdir:
        for i in range(args.rounds):
            command = [cli, "--sync", "--json"] + (["--samples", str(args.samples)] if args.samples > 1 else [])
            command += [f"ntp://127.0.0.1:{p}" for p in ports]
            start = time.monotonic()
            out = subprocess.run(command, capture_output=True, text=True, env=env, timeout=60)
            walls.append(time.monotonic() - start)
            lines = out.stdout.strip().splitlines()
            sync = json.loads(lines[-1]) if lines else {}
            if "offset_ms" in sync:
                ours.append(sync["offset_ms"] / 1e3 - OFFSET)
            else:
                print(f"round {i}: sarnovik-cli gave no offset: {out.stdout} {out.stderr}", file=sys.stderr)
            offset, took = chronyd_offset(ports, workdir)
            chrony_walls.append(took)
            if offset is not None:
                theirs.append(offset - OFFSET)
            else:
                print(f"round {i}: chronyd -Q gave no offset", file=sys.stderr)
    stop.set()

    def describe(errors):
        size = [abs(e) * 1e3 for e in errors]
        return (f"median |error| {statistics.median(size):7.3f} ms, max {max(size):7.3f} ms "
                f"({len(errors)} of {args.rounds} rounds)")

    print(f"three SNTP servers {OFFSET * 1e3:.0f} ms ahead, behind a link of 20+-5 ms out, "
          f"30+-5 ms back, 1 % loss each way; {args.rounds} rounds")
    if ours:
        asked = "once" if args.samples == 1 else f"{args.samples} times"
        print(f"  sarnovik-cli --sync, each asked {asked}: {describe(ours)}")
    if theirs:
        print(f"  chronyd -Q (iburst)                    {describe(theirs)}")
    print(f"  wall time of one sarnovik-cli --sync of three servers: median {statistics.median(walls):.3f} s, "
          f"max {max(walls):.3f} s (chronyd -Q: median {statistics.median(chrony_walls):.3f} s)")
    print("  the 5 ms asymmetry of the link (out 20, back 30) is an error no client can see: both read "
          "about -5 ms")


if __name__ == "__main__":
    main()
