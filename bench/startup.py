#!/usr/bin/env python3
"""Start-up cost of the program against the forms alone and an empty window.

Runs the three first-frame programs offscreen: the program
(bench_first_frame_program), its seven tab forms with no logic in a tab widget of
the window's size (bench_first_frame_forms) and an empty Qt Widgets window of that
size (bench_first_frame_empty). Each round runs all three, in an order that
rotates from round to round, so that a change of the machine's load falls on all
of them alike. Reports the medians of the per-round ratios of the time from start
to the first drawn frame and of the resident memory at that moment, with their
spread, and the machine's load average before and after. The program's settings
point at a loopback port where nothing listens, so its version check fails at
once, as for an unreachable server.

usage: bench/startup.py [BUILD_DIR] [--rounds N]
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

NAMES = ("program", "forms", "empty")
# (numerator, denominator): the program against its floor and the yardstick, and the floor itself.
PAIRS = (("program", "forms"), ("program", "empty"), ("forms", "empty"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(path, env):
    start = time.monotonic_ns()
    out = subprocess.run([path], env=env, capture_output=True, text=True, timeout=120)
    fields = out.stdout.split()
    if out.returncode != 0 or len(fields) != 2:
        sys.exit(f"{path}: no first frame (status {out.returncode}): {out.stdout!r} {out.stderr[-500:]!r}")
    return (int(fields[0]) - start) / 1e6, int(fields[1])


def spread(values):
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return f"median {statistics.median(values):5.2f}  (quartiles {q[0]:.2f}-{q[2]:.2f}, min {min(values):.2f}, max {max(values):.2f})"


def load():
    return " ".join(f"{x:.2f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()
    paths = {name: os.path.join(args.build, "bench", f"bench_first_frame_{name}") for name in NAMES}

    load_before = load()
    with tempfile.TemporaryDirectory() as config:
        os.makedirs(os.path.join(config, "Vaskarol"))
        ini = os.path.join(config, "Vaskarol", "KLV-COVID19.ini")
        with open(ini, "w") as f:
            f.write(f"[General]\nServerBaseURL=http://127.0.0.1:{free_port()}\n"
                    "ServerUserName=bench\nServerPassword=bench\n")
        os.chmod(ini, 0o600)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="pt_BR.UTF-8", LANG="pt_BR.UTF-8",
                   XDG_CONFIG_HOME=config)
        env.pop("https_proxy", None)
        env.pop("http_proxy", None)

        for name in NAMES:  # warm the file cache
            run(paths[name], env)
        rounds = []
        for i in range(args.rounds):
            order = NAMES[i % 3:] + NAMES[:i % 3]
            rounds.append({name: run(paths[name], env) for name in order})

    med = statistics.median
    print(f"rounds: {len(rounds)}   load average before {load_before}, after {load()}")
    for name in NAMES:
        times = [r[name][0] for r in rounds]
        mems = [r[name][1] for r in rounds]
        print(f"{name:8s} first frame ms {med(times):7.1f} ({min(times):.1f}-{max(times):.1f})"
              f"   resident kB {med(mems):7.0f} ({min(mems):.0f}-{max(mems):.0f})")
    for a, b in PAIRS:
        print(f"{a} / {b}")
        print(f"  time   {spread([r[a][0] / r[b][0] for r in rounds])}")
        print(f"  memory {spread([r[a][1] / r[b][1] for r in rounds])}")


if __name__ == "__main__":
    main()
