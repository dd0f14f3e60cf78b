#!/usr/bin/python3
"""The Python module against what it stands on, on this machine.

- quorrin.sweep against the tool writing the same sweep's table.
- quorrin.read of a table of 10 million rows against pandas.read_csv of it:
  time and the peak memory of a process that does only that.
- quorrin.Sea.step of 1 and of 1000 generations against the same on the
  engine in C++ (sea_bench's BM_PlaneSeaObject), and the cost of one call.
- Four seas stepped one after the other and in four threads side by side.

Medians of interleaved rounds; the machines are shared.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py \\
        [--rounds 5] [--rows 10000000] [--sea-bench build/release/bench/sea_bench]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import quorrin
from quorrin import _tool

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("--rounds", type=int, default=5)
parser.add_argument("--rows", type=int, default=10_000_000)
parser.add_argument("--sea-bench", help="sea_bench of the same build (by default beside the tool)")
options = parser.parse_args()


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def median_rounds(works):
    """Each work timed once a round, the rounds interleaved; the medians."""
    times = {name: [] for name in works}
    for _ in range(options.rounds):
        for name, work in works.items():
            times[name].append(timed(work))
    return {name: statistics.median(values) for name, values in times.items()}


# quorrin.sweep against the tool.
sweep = {"chance": "1-10", "repetitions": 20, "generations": 500, "every": 10}
arguments = ["--chance", "1-10", "--repetitions", "20", "--generations", "500", "--every", "10"]
folder = tempfile.mkdtemp(prefix="quorrin-bench-")
tool = median_rounds({
    "quorrin.sweep": lambda: quorrin.sweep(**sweep),
    "quorrin-batch": lambda: subprocess.run(
        [_tool.path()] + arguments + ["--out", os.path.join(folder, "t.csv")], check=True),
})
print("A sweep of 10 chances x 20 seeds x 500 generations, a row every 10th:")
for name, seconds in tool.items():
    print(f"  {name:15} {seconds:8.3f} s")

# quorrin.read of a large table against pandas.read_csv.
seeds = max(1, options.rows // (10 * 1000))
table = os.path.join(folder, "large.csv")
subprocess.run([_tool.path(), "--chance", "1-10", "--repetitions", str(seeds), "--generations",
                "999", "--size", "20x20", "--out", table, "--quiet"], check=True)
rows = sum(1 for _ in open(table)) - 1
reader = """
import resource, sys, time
start = time.perf_counter()
if sys.argv[1] == "quorrin.read":
    import quorrin
    frame = quorrin.read(sys.argv[2])
else:
    import pandas
    frame = pandas.read_csv(sys.argv[2])
seconds = time.perf_counter() - start
print(seconds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(frame))
"""
measured = {"quorrin.read": [], "pandas.read_csv": []}
for _ in range(options.rounds):
    for name in measured:
        out = subprocess.run([sys.executable, "-c", reader, name, table], capture_output=True,
                             text=True, check=True).stdout.split()
        measured[name].append((float(out[0]), int(out[1])))
print(f"Reading a table of {rows} rows ({os.path.getsize(table) / 1e6:.0f} MB):")
for name, values in measured.items():
    seconds = statistics.median(v[0] for v in values)
    peak = statistics.median(v[1] for v in values) / 1024
    print(f"  {name:15} {seconds:8.3f} s  peak {peak:7.0f} MB")
os.remove(table)
for name in os.listdir(folder):
    os.remove(os.path.join(folder, name))
os.rmdir(folder)

# quorrin.Sea.step against the engine in C++: a 100 x 100 sea at every birth,
# the given generations from a fresh scatter of the same seed, the fill not
# timed. A step of 1 generation a thousand times over is the same work as
# one of 1000 generations: the difference is the cost of the calls.
sea_bench = options.sea_bench or os.path.join(
    os.path.dirname(os.path.dirname(_tool.path())), "bench", "sea_bench")
SEED = 20_000_000  # the benchmarks' seed


def from_fill(generations, calls):
    sea = quorrin.Sea(100, 100)
    sea.fill("random", seed=SEED)
    start = time.perf_counter()
    for _ in range(calls):
        sea.step(10, generations)
    return time.perf_counter() - start


def python_round():
    return {
        "1": statistics.median(from_fill(1, 1) for _ in range(500)),
        "1000": statistics.median(from_fill(1000, 1) for _ in range(50)),
        "1 x 1000": statistics.median(from_fill(1, 1000) for _ in range(50)),
    }


def cpp_round():
    out = subprocess.run([sea_bench, "--benchmark_filter=BM_PlaneSeaObject",
                          "--benchmark_format=json"], capture_output=True, text=True,
                         check=True).stdout
    seconds = {}
    for run in json.loads(out)["benchmarks"]:
        generations = run["name"].split("/")[1]  # BM_PlaneSeaObject/1000/iterations:...
        seconds[generations] = run["real_time"] * {"us": 1e-6, "ns": 1e-9, "ms": 1e-3}[
            run["time_unit"]]
    return seconds


has_cpp = os.access(sea_bench, os.X_OK)
rounds = []
for _ in range(options.rounds):
    rounds.append((cpp_round() if has_cpp else {}, python_round()))
python = {key: statistics.median(r[1][key] for r in rounds) for key in rounds[0][1]}
print("quorrin.Sea.step at 100 x 100, every birth, from a fresh fill:")
if has_cpp:
    cpp = {key: statistics.median(r[0][key] for r in rounds) for key in rounds[0][0]}
    for generations in ("1", "1000"):
        print(f"  {generations:>4} generation(s): Python {python[generations] * 1e6:9.1f} us, "
              f"C++ {cpp[generations] * 1e6:9.1f} us, "
              f"Python / C++ {python[generations] / cpp[generations]:.3f}")
else:
    print(f"  (no {sea_bench}: Python alone)")
    for generations in ("1", "1000"):
        print(f"  {generations:>4} generation(s): Python {python[generations] * 1e6:9.1f} us")
overhead = (python["1 x 1000"] - python["1000"]) / 1000
print(f"  1000 calls of 1 generation: {python['1 x 1000'] * 1e6:.1f} us; "
      f"the cost of a call: {overhead * 1e6:.2f} us")

# Seas side by side: four seas of 500 x 500 stepped 2000 generations each,
# one after the other in one thread and each in a thread of its own.


def four_seas(in_threads):
    seas = [quorrin.Sea(500, 500).fill("random", seed=SEED + i) for i in range(4)]
    start = time.perf_counter()
    if in_threads:
        threads = [threading.Thread(target=sea.step, args=(10, 2000)) for sea in seas]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    else:
        for sea in seas:
            sea.step(10, 2000)
    return time.perf_counter() - start


side_by_side = median_rounds({"one thread": lambda: four_seas(False),
                              "four threads": lambda: four_seas(True)})
print("Four seas of 500 x 500, 2000 generations each:")
for name, seconds in side_by_side.items():
    print(f"  {name:15} {seconds:8.3f} s")
print(f"  four threads over one: {side_by_side['one thread'] / side_by_side['four threads']:.2f} "
      f"times as fast")
