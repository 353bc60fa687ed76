#!/usr/bin/env python3
"""Times tableau2c against its yardsticks, side by side in one run.

Builds everything in Release (build-bench/), generates the inputs once in a
temporary directory, and runs the programs in alternating pairs, so that
both of a pair share the machine's state of the moment; every figure is a
median (a best would reward one lucky run).

- Large and small inputs: tableau2c against the straightforward stdio
  program (bench/baseline.cpp), both producing the same bytes; MB/s of both
  from their median times, the median of the pairs' speed ratios, and the
  peak resident memory of both.
- The full table (each of the 8,128 keys once, shuffled, y of every width
  and sign): tableau2c against the floor program (bench/floor.cpp), which
  only greets, reads the input to its end and writes as many bytes as
  tableau2c's out_x.txt; the median of the pairs' wall-time ratios.

It ends with the three ratios and the range of tableau2c's peak memory.

    python3 bench/run.py [--records 10000000] [--repeat 5] [--pairs 200]
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
MEASURE = os.path.join(BUILD, "bench", "measure")
TABLE_RECORDS = 8128


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTABLEAU2C_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


def run_once(command, directory):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    measured = subprocess.run([MEASURE, directory, os.path.join(directory, "stdout")] + command,
                              check=True, capture_output=True, text=True).stdout.split()
    if measured[2] != "0":
        sys.exit(f"{command[0]} failed in {directory}")
    return float(measured[0]), int(measured[1])


def run_pairs(first, second, pairs):
    """Runs (command, directory) first and second in turn; their times, the
    ratios first / second pair by pair, and the peaks of both."""
    times = ([], [])
    ratios = []
    peaks = [0, 0]
    for _ in range(pairs):
        results = [run_once(command, directory) for command, directory in (first, second)]
        for i, (elapsed, rss) in enumerate(results):
            times[i].append(elapsed)
            peaks[i] = max(peaks[i], rss)
        ratios.append(results[0][0] / results[1][0])
    return times, ratios, peaks


def fresh_directory(scratch, name):
    directory = os.path.join(scratch, name)
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    return directory


def generate(scratch, records, layout, mix, names):
    """The input in a fresh directory for each name; their paths and its size in MB."""
    directories = [fresh_directory(scratch, name) for name in names]
    table = os.path.join(directories[0], "tableau.txt")
    with open(table, "wb") as out:
        subprocess.run([os.path.join(BUILD, "bench", "generate_input"), str(records), layout, mix],
                       stdout=out, check=True)
    for directory in directories[1:]:
        shutil.copy(table, directory)
    return directories, os.path.getsize(table) / 1e6


def same_output(name, first, second, files):
    for produced in files:
        if not filecmp.cmp(os.path.join(first, produced), os.path.join(second, produced),
                           shallow=False):
            sys.exit(f"{name}: {produced} differs")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=10_000_000)
    parser.add_argument("--repeat", type=int, default=5, help="pairs of runs of a large input")
    parser.add_argument("--pairs", type=int, default=200, help="pairs of runs of the full table")
    args = parser.parse_args()

    build()
    converter = [os.path.join(BUILD, "tableau2c")]
    baseline = [os.path.join(BUILD, "bench", "baseline_tableau2c")]
    floor = os.path.join(BUILD, "bench", "floor")
    inputs = [
        ("mixed, tabs", args.records, "tabs", "mixed"),
        ("mixed, blanks", args.records, "blanks", "mixed"),
        ("mixed, CR LF", args.records, "crlf", "mixed"),
        ("diagnostic, tabs", args.records, "tabs", "diagnostic"),
        ("full table, tabs", TABLE_RECORDS, "tabs", "table"),
        ("small, tabs", 1000, "tabs", "mixed"),
    ]

    scratch = tempfile.mkdtemp(prefix="tableau2c-bench-")
    ratio_of = {}
    peaks = []
    try:
        print(f"{'input':<18} {'records':>10} {'MB':>8} {'tableau2c MB/s':>15} "
              f"{'baseline MB/s':>14} {'ratio':>7} {'RSS KiB':>8} {'base RSS':>9}")
        for name, records, layout, mix in inputs:
            (mine, theirs), size = generate(scratch, records, layout, mix, ["tableau2c", "baseline"])
            # Small inputs run in a millisecond: more pairs for a steady median.
            pairs = args.repeat if records >= 100_000 else args.repeat * 20
            times, ratios, peak = run_pairs((baseline, theirs), (converter, mine), pairs)
            same_output(name, mine, theirs, ("out_x.txt", "stdout"))
            speed = [size / statistics.median(t) for t in times]
            ratio_of[name] = statistics.median(ratios)
            peaks.append((records, peak[1]))
            print(f"{name:<18} {records:>10} {size:>8.1f} {speed[1]:>15.0f} {speed[0]:>14.0f} "
                  f"{ratio_of[name]:>7.2f} {peak[1]:>8} {peak[0]:>9}")

        (mine, bare), _ = generate(scratch, TABLE_RECORDS, "tabs", "table", ["tableau2c", "floor"])
        run_once(converter, mine)
        written = os.path.getsize(os.path.join(mine, "out_x.txt"))
        times, ratios, _ = run_pairs((converter, mine), ([floor, str(written)], bare), args.pairs)
        same_output("full table", mine, bare, ("stdout",))
        floor_ratio = statistics.median(ratios)
        print(f"\nfull table, {args.pairs} pairs: tableau2c {statistics.median(times[0]) * 1e3:.2f} ms, "
              f"floor {statistics.median(times[1]) * 1e3:.2f} ms (medians)")
        low = min(peak for _, peak in peaks)
        high = max(peak for _, peak in peaks)
        print(f"\nfull table ({TABLE_RECORDS} records) / floor, wall time:  {floor_ratio:.2f}x")
        print(f"{args.records} mixed records (tabs), tableau2c vs stdio:  "
              f"{ratio_of['mixed, tabs']:.1f}x as fast")
        print(f"{args.records} diagnostic records (tabs), tableau2c vs stdio:  "
              f"{ratio_of['diagnostic, tabs']:.1f}x as fast")
        print(f"peak resident memory of tableau2c, 1000 to {args.records} records:  "
              f"{low} to {high} KiB")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
