#!/usr/bin/env python3
"""How often a Ctrl-C early in a run ends it with status 0, having done nothing.

Runs the Windows programs of a `windows` build under Wine, each in a fresh
directory with an input and an old table, and sends SIGINT (which Wine
hands on as CTRL_C_EVENT) to the Wine process at a delay after its start,
the delays spread evenly over --from to --to seconds in a shuffled order.
A Ctrl-C that comes before the program has installed its console handler
meets Wine's default handler, which ends the process with status 0: the
table is then neither written nor refused, and a build tool would take the
stale table for a success.  Each run is counted as one of:

  nothing, status 0   the bad case: status 0, the old table left as it was
  table, status 0     the run was done first: the whole new table
  stopped             STATUS_CONTROL_C_EXIT (58 modulo 256), the program's own
                      handler: the old table or the whole new one
  hung                not ended 30 s after the SIGINT: killed (Wine can leave a
                      thread waiting once the process's first thread has gone)
  other               anything else (printed)

It counts, it does not time the programs: run it before and after a change
to the order of the programs' first steps, on the same machine.

    bench/wine_ctrl_c_window.py [--build build-windows] [--converter-runs 100]
                                [--generator-runs 60] [--from 0.02] [--to 0.2]

WINEPREFIX names a prefix whose server runs (docs/DEVELOPING.md, "Building
and testing for 64-bit Windows on Linux"); the programs run as the user
who runs this.
"""

import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WINE = "/usr/lib/wine/wine64"
CONTROL_C_EXIT = 0x3A
INPUT = b"3 5 17 42\n200 1 1 1\n"
OLD_TABLE = b"old table\n"
HUNG_SECONDS = 30


def run_once(program, arguments, output, delay):
    """One run in a fresh directory, SIGINT after delay seconds: the
    category, and the status."""
    directory = tempfile.mkdtemp(prefix="tableau2c-ctrl-c-")
    try:
        with open(os.path.join(directory, "tableau.txt"), "wb") as f:
            f.write(INPUT)
        with open(os.path.join(directory, output), "wb") as f:
            f.write(OLD_TABLE)
        with open(os.devnull, "rb") as nothing, open(os.path.join(directory, ".out"), "wb") as out:
            started = time.monotonic()
            process = subprocess.Popen([WINE, program] + arguments, cwd=directory, stdin=nothing,
                                       stdout=out, stderr=subprocess.STDOUT)
            time.sleep(max(0.0, started + delay - time.monotonic()))
            try:
                process.send_signal(signal.SIGINT)
            except ProcessLookupError:
                pass
            try:
                status = process.wait(timeout=HUNG_SECONDS)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                return "hung", None
        with open(os.path.join(directory, output), "rb") as f:
            left = f.read()
        if status == 0 and left == OLD_TABLE:
            return "nothing, status 0", status
        if status == 0 and left != OLD_TABLE:
            return "table, status 0", status
        if status == CONTROL_C_EXIT:
            return "stopped", status
        return "other", status
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def measure(name, program, arguments, output, runs, low, high, seed):
    delays = [low + (high - low) * i / max(1, runs - 1) for i in range(runs)]
    random.Random(seed).shuffle(delays)
    categories = ["nothing, status 0", "table, status 0", "stopped", "hung", "other"]
    counts = {category: 0 for category in categories}
    # The bad case by a quarter of the delays' range, to show the window.
    quarters = [[0, 0] for _ in range(4)]
    for delay in delays:
        category, status = run_once(program, arguments, output, delay)
        counts[category] += 1
        if category in ("hung", "other"):
            print(f"  {name}: {category}, status {status}, SIGINT at {delay:.3f} s")
        quarter = min(3, int((delay - low) / (high - low) * 4)) if high > low else 0
        quarters[quarter][0] += category == "nothing, status 0"
        quarters[quarter][1] += 1
    print(f"{name}: {runs} runs, SIGINT at {low:.2f}-{high:.2f} s after the start")
    for category in categories:
        print(f"  {category:18} {counts[category]:4}")
    for i, (bad, total) in enumerate(quarters):
        start = low + (high - low) * i / 4
        print(f"  nothing, status 0 at {start:.3f}-{start + (high - low) / 4:.3f} s: {bad} of {total}")
    return counts["nothing, status 0"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-windows", help="the windows build directory")
    parser.add_argument("--converter-runs", type=int, default=100)
    parser.add_argument("--generator-runs", type=int, default=60)
    parser.add_argument("--from", dest="low", type=float, default=0.02)
    parser.add_argument("--to", dest="high", type=float, default=0.2)
    parser.add_argument("--seed", type=int, default=26)
    arguments = parser.parse_args()
    if "WINEPREFIX" not in os.environ:
        sys.exit("WINEPREFIX is not set: see docs/DEVELOPING.md")
    converter = os.path.abspath(os.path.join(arguments.build, "tableau2c.exe"))
    generator = os.path.abspath(os.path.join(arguments.build, "tableau2c-generate.exe"))
    for program in (converter, generator):
        if not os.path.exists(program):
            sys.exit(f"{program} is missing: cmake --workflow --preset windows first")
    measure("tableau2c.exe", converter, [], "out_x.txt", arguments.converter_runs, arguments.low, arguments.high,
            arguments.seed)
    measure("tableau2c-generate.exe", generator, ["tableau.txt", "table.inc"], "table.inc", arguments.generator_runs,
            arguments.low, arguments.high, arguments.seed)


if __name__ == "__main__":
    main()
