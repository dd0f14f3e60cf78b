#!/usr/bin/python3
"""The tool's speed-up over --jobs: one sweep of many small seas, timed from
outside with --jobs 1 up to the machine's cores, a row every generation
and every 100th, the table in a file (or /dev/null). Prints the median wall time of
several rounds and its speed-up over one job. Given a second tool (OLD),
times both in turn, round by round.

    bench/jobs_scaling.py [TOOL [OLD]] [--rounds N] [--jobs 1,2,4] [--null] [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_TOOL = os.path.join(HERE, "..", "build", "release", "batch", "quorrin-batch")

# Long enough that the tool's start does not count for much at the most jobs.
SWEEP = ["--size", "64x64", "--chance", "5", "--generations", "20000", "--quiet"]


def timed(tool, jobs, every, folder, null, runs):
    out = "/dev/null" if null else os.path.join(folder, "t.csv")
    args = [tool] + SWEEP + ["--repetitions", str(runs), "--every", str(every), "--jobs",
                             str(jobs), "--out", out]
    start = time.monotonic()
    subprocess.run(args, check=True)
    seconds = time.monotonic() - start
    if not null:
        os.remove(out)
        os.remove(out + ".json")
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tools", nargs="*", default=[DEFAULT_TOOL])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--null", action="store_true", help="the table into /dev/null")
    parser.add_argument("--runs", type=int, default=840,
                        help="the sweep's runs (a file's last flush to the disk at the end "
                        "weighs less in a longer sweep)")
    cores = os.cpu_count() or 1
    parser.add_argument("--jobs", default=",".join(
        str(j) for j in sorted({1, 2, 4, 7, 10, cores - 1, cores} - {0}) if j <= cores))
    options = parser.parse_args()
    jobs_list = [int(j) for j in options.jobs.split(",")]
    tools = options.tools[:2]
    with open("/proc/loadavg") as load:
        print(f"{cores} cores, load average {load.read().split()[0]} at the start; "
              f"{options.rounds} rounds; sweep: {' '.join(SWEEP)} --repetitions {options.runs}; "
              f"the table into "
              f"{'/dev/null' if options.null else 'a file'}")
    with tempfile.TemporaryDirectory() as folder:
        for every in (1, 100):
            times = {(tool, jobs): [] for tool in tools for jobs in jobs_list}
            for _ in range(options.rounds):
                for jobs in jobs_list:
                    for tool in tools:
                        times[(tool, jobs)].append(timed(tool, jobs, every, folder, options.null, options.runs))
            print(f"\n--every {every}")
            header = "jobs" + "".join(f"  {'tool ' + str(i + 1):>10} {'speed-up':>9}"
                                      for i in range(len(tools)))
            print(header)
            for jobs in jobs_list:
                line = f"{jobs:>4}"
                for tool in tools:
                    median = statistics.median(times[(tool, jobs)])
                    one = statistics.median(times[(tool, 1)]) if 1 in jobs_list else median
                    line += f"  {median:>9.2f}s {one / median:>8.1f}x"
                print(line)
    if len(tools) == 2:
        print(f"\ntool 1: {tools[0]}\ntool 2: {tools[1]}")


if __name__ == "__main__":
    main()
