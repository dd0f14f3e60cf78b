#!/usr/bin/python3
"""A generation of one sea at chance 10 beside what users would run instead.

- quorrin-batch: one run of the sea on one thread (and on as many as the
  machine has cores), its time for many generations (some twenty thousand
  million cells' worth) less its time for one, so that starting, the fill
  and the files are left out.
- Vectorised NumPy: the same rule over whole arrays, the wrap by padding.
- bgolly, the headless explorer of Debian's golly package, running the rule
  table that `quorrin-batch rule` writes on a torus of the sea's size
  (RuleLoader), timed the same way.

Each starts from the tool's sea after one generation, and each one's sea
after the generations is checked equal to the tool's. Medians of
interleaved rounds; the machines are shared.

    /usr/bin/python3 bench/peers_bench.py --tool build/release/batch/quorrin-batch \\
        [--sides 1000,4000] [--generations 10] [--rounds 5]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

parser = argparse.ArgumentParser()
parser.add_argument("--tool", required=True)
parser.add_argument("--sides", default="1000,4000")
parser.add_argument("--generations", type=int, default=10)
parser.add_argument("--rounds", type=int, default=5)
parser.add_argument("--golly-sides", default="1000",
                    help="the sides bgolly runs (it takes seconds a generation beyond)")
options = parser.parse_args()
folder = tempfile.mkdtemp(prefix="quorrin-peers-")
rules = os.path.join(folder, "rules")
os.mkdir(rules)
subprocess.run([options.tool, "rule", "--out", os.path.join(rules, "Quorrin-3-3.rule")],
               check=True)
golly_sides = [int(s) for s in options.golly_sides.split(",") if s]
golly = shutil.which("bgolly")


def read_rle(path):
    """A run-length pattern as an array [row][column] of 0 water, 1 shark, 2 minnow."""
    with open(path) as file:
        lines = [line for line in file if not line.startswith("#")]
    header = re.match(r"x\s*=\s*(\d+),\s*y\s*=\s*(\d+)", lines[0])
    width, height = int(header.group(1)), int(header.group(2))
    sea = np.zeros((height, width), dtype=np.uint8)
    row = column = 0
    for count, tag in re.findall(r"(\d*)([.A-Zbo$!])", "".join(lines[1:]).replace("\n", "")):
        count = int(count) if count else 1
        if tag == "!":
            break
        if tag == "$":
            row += count
            column = 0
            continue
        state = 0 if tag in ".b" else 1 if tag == "o" else ord(tag) - ord("A") + 1
        sea[row, column:column + count] = state
        column += count
    return sea


def numpy_generations(sea, generations, minnows_to_live=3, sharks_to_eat=3):
    for _ in range(generations):
        counts = []
        for kind in (1, 2):
            padded = np.pad((sea == kind).astype(np.uint8), 1, mode="wrap")
            h, w = sea.shape
            total = np.zeros(sea.shape, dtype=np.uint8)
            for dy in (0, 1, 2):
                for dx in (0, 1, 2):
                    if dy != 1 or dx != 1:
                        total += padded[dy:dy + h, dx:dx + w]
            counts.append(total)
        sharks, minnows = counts
        empty = sea == 0
        coming = np.zeros_like(sea)
        coming[(sea == 1) & (minnows >= minnows_to_live)] = 1
        coming[(sea == 2) & (sharks < sharks_to_eat)] = 2
        coming[empty & (sharks > minnows)] = 1
        coming[empty & (minnows > sharks)] = 2
        sea = coming
    return sea


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def tool_run(side, generations, final=None, threads=1):
    """The final sea only where it is checked: writing one costs more for a
    young sea than for an older one."""
    subprocess.run([options.tool, "--size", f"{side}x{side}", "--seed", "5", "--chance", "10",
                    "--threads", str(threads),
                    "--generations", str(generations), "--every", str(generations), "--quiet",
                    "--out", os.path.join(folder, "t.csv")] +
                   (["--final-sea", final] if final else []),
                   check=True)


def golly_run(start, generations, final=None):
    subprocess.run([golly, "-a", "RuleLoader", "-s", rules + "/", "-m", str(generations)] +
                   (["-o", final] if final else []) + [start], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


print(f"ns per cell and generation at chance 10, {options.generations} generations, "
      f"medians of {options.rounds} interleaved rounds:")
for side in [int(s) for s in options.sides.split(",")]:
    start = os.path.join(folder, f"start{side}.rle")
    expected = os.path.join(folder, f"expected{side}.rle")
    tool_run(side, 1, start)
    tool_run(side, 1 + options.generations, expected)
    sea = read_rle(start)
    after = read_rle(expected)
    assert np.array_equal(numpy_generations(sea, options.generations), after), "NumPy differs"
    with_golly = golly is not None and side in golly_sides
    tool_generations = max(options.generations, 20_000_000_000 // (side * side))
    cores = os.cpu_count() or 1
    if with_golly:
        golly_run(start, options.generations, os.path.join(folder, "golly.rle"))
        assert np.array_equal(read_rle(os.path.join(folder, "golly.rle")), after), "bgolly differs"
    times = {"quorrin-batch": [], f"... {cores} threads": [], "NumPy": [], "bgolly": []}
    for _ in range(options.rounds):
        one = timed(lambda: tool_run(side, 1))
        more = timed(lambda: tool_run(side, 1 + tool_generations))
        times["quorrin-batch"].append((more - one) / tool_generations)
        one = timed(lambda: tool_run(side, 1, threads=cores))
        more = timed(lambda: tool_run(side, 1 + tool_generations, threads=cores))
        times[f"... {cores} threads"].append((more - one) / tool_generations)
        times["NumPy"].append(timed(lambda: numpy_generations(sea, options.generations)) /
                              options.generations)
        if with_golly:
            one = timed(lambda: golly_run(start, 1))
            more = timed(lambda: golly_run(start, 1 + options.generations))
            times["bgolly"].append((more - one) / options.generations)
    cells = side * side
    engine = statistics.median(times["quorrin-batch"])
    print(f"  {side} x {side}:")
    for name, values in times.items():
        if values:
            seconds = statistics.median(values)
            print(f"    {name:14} {seconds * 1e9 / cells:10.3f} ns  "
                  f"({seconds * 1e3:9.2f} ms a generation, {seconds / engine:7.1f} x the tool)")
shutil.rmtree(folder)
