#!/usr/bin/python3
"""The Python module against what it stands on, on this machine.

- quorrin.sweep against the tool writing the same sweep's table.
- quorrin.read of a table of 10 million rows against pandas.read_csv of it:
  time and the peak memory of a process that does only that.

Medians of interleaved rounds; the machines are shared.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py \\
        [--rounds 5] [--rows 10000000]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import quorrin
from quorrin import _tool

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("--rounds", type=int, default=5)
parser.add_argument("--rows", type=int, default=10_000_000)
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
