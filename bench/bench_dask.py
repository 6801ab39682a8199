#!/usr/bin/python3
"""bench_dask: a study of 256 one-day Norvalde runs (output every minute) three ways, in
one run: fmi2sim --sweep --jobs N on this machine (the baseline), fmi2sim-dask --local N,
and fmi2sim-dask on N dask-worker processes started beforehand (one thread each), for
several --chunk sizes. Every time is the median of --repeat runs of the whole command,
as a user starts it.

Counters: wall_s (the command), runs_per_s, overhead (wall time over the baseline's, less
1), startup_s (the same command on a study of one row: Python, Dask, the local check, the
cluster's start or the connection) and per_run_overhead: the time per run once started,
(wall_s - startup_s) over the baseline's (wall_s - startup_s), less 1. The driver's
bound of 10% is on per_run_overhead at chunks of 16 runs or more; the start-up is paid
once per study whatever its size.

    /usr/bin/python3 bench/bench_dask.py --build build [--jobs 4] [--chunks 16,32,64]"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "tests", "fmi2sim_dask"))
from dask_processes import Processes  # noqa: E402

DRIVER = os.path.join(HERE, "..", "tools", "fmi2sim-dask", "fmi2sim-dask")
RUN = ["--stop-time", "86400", "--output-interval", "60"]


def timed(args, cwd, env):
    start = time.monotonic()
    proc = subprocess.run(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(args[:2])} failed: {proc.stderr.decode()}")
    return seconds


def median_times(commands, cwd, env, repeat):
    """The median wall time of each command; the commands take turns, so that a change
    of the machine's load falls on all of them alike."""
    times = [[] for _ in commands]
    for k in range(repeat):
        for i, args in enumerate(commands):
            out = os.path.join(cwd, f"out-{k}-{i}")
            times[i].append(timed(args + ["--output-dir", out], cwd, env))
            shutil.rmtree(out)
    return [statistics.median(t) for t in times]


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default="build")
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--runs", type=int, default=256)
    p.add_argument("--chunks", default="16,32,64")
    p.add_argument("--repeat", type=int, default=3)
    a = p.parse_args()
    fmi2sim = os.path.abspath(os.path.join(a.build, "tools", "fmi2sim", "fmi2sim"))
    fmu = os.path.abspath(os.path.join(a.build, "Norvalde.fmu"))
    chunks = [int(c) for c in a.chunks.split(",")]
    root = tempfile.mkdtemp(prefix="bench-dask-")
    procs = Processes(root)
    env = dict(os.environ, PATH=os.path.dirname(fmi2sim) + os.pathsep + os.environ["PATH"])
    try:
        for name, rows in (("study.csv", a.runs), ("one.csv", 1)):
            with open(os.path.join(root, name), "w") as f:
                f.write("Td0\n" + "".join(f"{340 + 0.05 * i:g}\n" for i in range(rows)))
        scheduler = procs.scheduler("scheduler")
        address = procs.ready(scheduler)
        for k in range(a.jobs):
            procs.worker(address, f"worker-{k}", env)
        Processes.wait_for_workers(address, a.jobs)

        names = [f"fmi2sim --sweep --jobs {a.jobs}"]
        makers = [lambda s: [fmi2sim, fmu, "--sweep", s, "--jobs", str(a.jobs)] + RUN]
        for chunk in chunks:
            for way, where in ((f"fmi2sim-dask --local {a.jobs}", ["--local", str(a.jobs)]),
                               (f"fmi2sim-dask {a.jobs} workers", ["--scheduler", address])):
                names.append(f"{way} --chunk {chunk}")
                makers.append(lambda s, c=chunk, w=where: [DRIVER, fmu, "--sweep", s,
                                                           "--chunk", str(c)] + w + RUN)
        commands = [m(s) for s in ("study.csv", "one.csv") for m in makers]
        times = median_times(commands, root, env, a.repeat)
        rows = list(zip(names, times[:len(names)], times[len(names):]))
        base_wall, base_start = rows[0][1], rows[0][2]
    finally:
        procs.stop_all()
        shutil.rmtree(root, ignore_errors=True)

    base_per_run = base_wall - base_start
    print(f"{a.runs} one-day Norvalde runs, {a.jobs} at a time, median of {a.repeat}")
    print(f"{'way':<42}{'wall_s':>8}{'runs_per_s':>12}{'overhead':>10}{'startup_s':>11}"
          f"{'per_run_overhead':>18}")
    for name, wall, start in rows:
        print(f"{name:<42}{wall:>8.3f}{a.runs / wall:>12.1f}{wall / base_wall - 1:>10.1%}"
              f"{start:>11.3f}{(wall - start) / base_per_run - 1:>18.1%}")


if __name__ == "__main__":
    main()
