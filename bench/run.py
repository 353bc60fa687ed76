#!/usr/bin/env python3
"""Times tableau2c against the straightforward baseline on the same inputs.

Builds both in Release (build-bench/), generates the inputs once in a
temporary directory, then runs each program on each input several times
(alternating, to share the machine's noise) and prints, per input: the best
MB/s of both, their ratio, and the peak resident memory of both.

    python3 bench/run.py [--records 10000000] [--repeat 5]
"""

import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DTABLEAU2C_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


def run_once(program, directory):
    """Wall time in seconds and peak resident memory in KiB of one run."""
    measured = subprocess.run([os.path.join(BUILD, "bench", "measure"), directory,
                               os.path.join(directory, "stdout"), program],
                              check=True, capture_output=True, text=True).stdout.split()
    if measured[2] != "0":
        sys.exit(f"{program} failed in {directory}")
    return float(measured[0]), int(measured[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=10_000_000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    build()
    programs = {"tableau2c": os.path.join(BUILD, "tableau2c"),
                "baseline": os.path.join(BUILD, "bench", "baseline_tableau2c")}
    generator = os.path.join(BUILD, "bench", "generate_input")
    inputs = [
        ("mixed, tabs", args.records, "tabs", "mixed"),
        ("mixed, blanks", args.records, "blanks", "mixed"),
        ("mixed, CR LF", args.records, "crlf", "mixed"),
        ("diagnostic, tabs", args.records, "tabs", "diagnostic"),
        ("one table, tabs", 8128, "tabs", "mixed"),
        ("small, tabs", 1000, "tabs", "mixed"),
    ]

    scratch = tempfile.mkdtemp(prefix="tableau2c-bench-")
    try:
        print(f"{'input':<18} {'records':>10} {'MB':>8} {'tableau2c MB/s':>15} "
              f"{'baseline MB/s':>14} {'ratio':>7} {'RSS KiB':>8} {'base RSS':>9}")
        for name, records, layout, mix in inputs:
            directories = {}
            for program in programs:
                directory = os.path.join(scratch, program)
                shutil.rmtree(directory, ignore_errors=True)
                os.makedirs(directory)
                directories[program] = directory
            table = os.path.join(directories["tableau2c"], "tableau.txt")
            with open(table, "wb") as out:
                subprocess.run([generator, str(records), layout, mix], stdout=out, check=True)
            shutil.copy(table, directories["baseline"])
            size = os.path.getsize(table) / 1e6

            best = {program: float("inf") for program in programs}
            memory = {program: 0 for program in programs}
            # Small inputs run in a millisecond: more runs to find the best.
            repeat = args.repeat if records >= 100_000 else args.repeat * 20
            for _ in range(repeat):
                for program, path in programs.items():
                    elapsed, rss = run_once(path, directories[program])
                    best[program] = min(best[program], elapsed)
                    memory[program] = max(memory[program], rss)
            for produced in ("out_x.txt", "stdout"):
                if not filecmp.cmp(os.path.join(directories["tableau2c"], produced),
                                   os.path.join(directories["baseline"], produced), shallow=False):
                    sys.exit(f"{name}: {produced} differs from the baseline's")
            speed = {program: size / best[program] for program in programs}
            print(f"{name:<18} {records:>10} {size:>8.1f} {speed['tableau2c']:>15.0f} "
                  f"{speed['baseline']:>14.0f} {speed['tableau2c'] / speed['baseline']:>7.2f} "
                  f"{memory['tableau2c']:>8} {memory['baseline']:>9}")
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
