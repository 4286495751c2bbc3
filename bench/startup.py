#!/usr/bin/env python3
"""Start-up cost of the program against an empty Qt Widgets window.

Runs both first-frame programs (bench_first_frame_program, bench_first_frame_empty)
in alternating pairs, offscreen, and reports the medians of the per-pair ratios of
the time from start to the first drawn frame and of the resident memory at that
moment. The program's settings point at a loopback port where nothing listens, so
its version check fails at once, as for an unreachable server.

usage: bench/startup.py [BUILD_DIR] [--pairs N]
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--pairs", type=int, default=21)
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "bench_first_frame_program")
    empty = os.path.join(args.build, "bench", "bench_first_frame_empty")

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

        run(program, env), run(empty, env)  # warm the file cache
        rows = []
        for i in range(args.pairs):
            if i % 2 == 0:
                p, e = run(program, env), run(empty, env)
            else:
                e, p = run(empty, env), run(program, env)
            rows.append((p, e))

    time_ratios = [p[0] / e[0] for p, e in rows]
    mem_ratios = [p[1] / e[1] for p, e in rows]
    med = statistics.median
    print(f"pairs: {len(rows)}")
    print(f"first frame ms   program {med(p[0] for p, _ in rows):8.1f}   empty {med(e[0] for _, e in rows):8.1f}")
    print(f"resident kB      program {med(p[1] for p, _ in rows):8.0f}   empty {med(e[1] for _, e in rows):8.0f}")
    print(f"time ratio   median {med(time_ratios):.2f}  (min {min(time_ratios):.2f}, max {max(time_ratios):.2f})")
    print(f"memory ratio median {med(mem_ratios):.2f}  (min {min(mem_ratios):.2f}, max {max(mem_ratios):.2f})")


if __name__ == "__main__":
    main()
