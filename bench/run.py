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
- Earlier builds: the converter of each commit given with --against, built
  in Release from a worktree of this repository in the temporary directory
  (never kept), on the bulk inputs and the full table, with the same bytes
  out; a commit marked :avx512 only where the processor has AVX-512.
- The generator (tableau2c-generate INPUT OUTPUT) against the converter on
  the same three inputs: the median of the pairs' wall-time ratios.

It names the processor and the code path the programs take, and ends with
the ratios and the range of tableau2c's peak memory.

    python3 bench/run.py [--records 10000000] [--repeat 5] [--pairs 200]
                         [--race-pairs 10] [--against 62f88b4,44b8891:avx512]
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


def build_commit(commit, scratch):
    """The converter of commit, built in Release from a worktree in scratch;
    None when the repository does not have the commit."""
    known = subprocess.run(["git", "-C", ROOT, "cat-file", "-e", commit + "^{commit}"],
                           stderr=subprocess.DEVNULL).returncode == 0
    if not known:
        return None
    source = os.path.join(scratch, "source-" + commit)
    build_directory = os.path.join(scratch, "build-" + commit)
    subprocess.run(["git", "-C", ROOT, "worktree", "add", "-q", "--detach", source, commit], check=True)
    try:
        subprocess.run(["cmake", "-S", source, "-B", build_directory, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build_directory, "--target", "tableau2c", "-j",
                        str(os.cpu_count() or 2)], check=True, stdout=subprocess.DEVNULL)
    finally:
        subprocess.run(["git", "-C", ROOT, "worktree", "remove", "--force", source], check=True)
    return os.path.join(build_directory, "tableau2c")


def cpu_info(key):
    """The first value of key in /proc/cpuinfo, or an empty string."""
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                name, _, value = line.partition(":")
                if name.strip() == key:
                    return value.strip()
    except OSError:
        pass
    return ""


def processor_has_avx512():
    flags = cpu_info("flags").split()
    return "avx512f" in flags and "avx512bw" in flags


def run_once(command, directory):
    """Wall time in seconds and peak resident memory in KiB of one run; its
    standard error goes to a file beside its standard output."""
    with open(os.path.join(directory, "stderr"), "wb") as errors:
        measured = subprocess.run([MEASURE, directory, os.path.join(directory, "stdout")] + command,
                                  check=True, stdout=subprocess.PIPE, stderr=errors, text=True).stdout.split()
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
    parser.add_argument("--race-pairs", type=int, default=10,
                        help="pairs of runs of a large input against an earlier build or the generator")
    parser.add_argument("--against", default="62f88b4,44b8891:avx512",
                        help="earlier commits to race, comma-separated; COMMIT:avx512 only where AVX-512 runs")
    args = parser.parse_args()

    build()
    path = subprocess.run([os.path.join(BUILD, "bench", "code_path_taken")], check=True, capture_output=True,
                          text=True).stdout.strip()
    machine = f"processor: {cpu_info('model name') or 'unknown'}; code path: {path}"
    print(machine + "\n")
    generator = os.path.join(BUILD, "tableau2c-generate")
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
        earlier = []
        for entry in filter(None, args.against.split(",")):
            commit, _, condition = entry.partition(":")
            if condition == "avx512" and not processor_has_avx512():
                print(f"{commit}: not raced, the processor has no AVX-512")
                continue
            built = build_commit(commit, scratch)
            if built is None:
                print(f"{commit}: not raced, not in this repository")
                continue
            earlier.append((commit, built))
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

        # Earlier builds and the generator, on the bulk inputs and the table.
        races = [("mixed", args.records, "mixed", args.race_pairs),
                 ("diagnostic", args.records, "diagnostic", args.race_pairs),
                 ("full table", TABLE_RECORDS, "table", args.pairs)]
        speed_against = {}
        for commit, old_converter in earlier:
            print(f"\ntableau2c against {commit}'s converter, speed ratio (median of pairs):")
            for name, records, mix, pairs in races:
                (mine, theirs), _ = generate(scratch, records, "tabs", mix, ["tableau2c", commit])
                _, ratios, _ = run_pairs(([old_converter], theirs), (converter, mine), pairs)
                same_output(name, mine, theirs, ("out_x.txt", "stdout"))
                speed_against[(commit, name)] = statistics.median(ratios)
                print(f"  {name:<12} {pairs:>4} pairs  {speed_against[(commit, name)]:.3f}x its speed")
        print("\ntableau2c-generate against tableau2c, time ratio (median of pairs):")
        generator_ratio = {}
        for name, records, mix, pairs in races:
            (mine, generated), _ = generate(scratch, records, "tabs", mix, ["tableau2c", "generator"])
            # To standard output, which each run gets fresh: an OUTPUT file
            # left from the run before would be found unchanged and kept.
            _, ratios, _ = run_pairs(([generator, "tableau.txt", "-"], generated), (converter, mine), pairs)
            generator_ratio[name] = statistics.median(ratios)
            print(f"  {name:<12} {pairs:>4} pairs  {generator_ratio[name]:.3f}x its time")

        low = min(peak for _, peak in peaks)
        high = max(peak for _, peak in peaks)
        print(f"\n{machine}")
        print(f"full table ({TABLE_RECORDS} records) / floor, wall time:  {floor_ratio:.2f}x")
        print(f"{args.records} mixed records (tabs), tableau2c vs stdio:  "
              f"{ratio_of['mixed, tabs']:.1f}x as fast")
        print(f"{args.records} diagnostic records (tabs), tableau2c vs stdio:  "
              f"{ratio_of['diagnostic, tabs']:.1f}x as fast")
        for (commit, name), ratio in speed_against.items():
            print(f"{name}, tableau2c vs {commit}:  {ratio:.2f}x as fast")
        for name, ratio in generator_ratio.items():
            print(f"{name}, tableau2c-generate / tableau2c, wall time:  {ratio:.2f}x")
        print(f"peak resident memory of tableau2c, 1000 to {args.records} records:  "
              f"{low} to {high} KiB")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
