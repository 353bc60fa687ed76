#!/usr/bin/env python3
"""Random races of a converter and a generator on one out_x.txt.

Each round, in a fresh directory, starts tableau2c and
tableau2c-generate INPUT out_x.txt in a random order, a random moment
apart, on an out_x.txt that is new or that holds an old table.  What a
round must leave:

- every run exits 0;
- no run exits 0 unless its table was under the name when it released
  its lock: the converter, traced by strace (-y) on its closes alone,
  never releases its lock by closing an out_x.txt that is no longer
  under the name (shown "(deleted)"); the generator's table moves in by
  a rename, before it releases;
- the final out_x.txt is whole, one of the two tables exactly, and
  belongs to the last run to release: the converter's when it closed
  last, else the generator's, which then moved in after the converter
  closed.

Not part of the test suite: it is slow, and its races are random.  Run
against the built programs:

    python3 bench/new_output_races.py --converter build/tableau2c \\
        --generator build/tableau2c-generate --rounds 300

It needs strace; a sanitized build's converter runs without its leak
check, which cannot run under strace.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

OLD_TABLE = b"old table\n"


def records(generator, count):
    return "".join(
        f"{generator.randint(1, 20)} {generator.randint(1, 20)} {generator.randint(0, 300)} {generator.randint(0, 999)}\n"
        for _ in range(count)
    ).encode()


def table_alone(program, arguments, directory, output):
    subprocess.run([program] + arguments, cwd=directory, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    with open(os.path.join(directory, output), "rb") as text:
        return text.read()


def converter_closes(log):
    """The times at which the converter closed out_x.txt, and whether the
    last, its lock's release, was of a file no longer under the name.  An
    earlier one may be: a file another run replaced while this one waited
    for its lock, closed unwritten."""
    times, deleted = [], False
    with open(log) as lines:
        for line in lines:
            found = re.match(r"(?:\d+ +)?(\d+\.\d+) close\(\d+<([^>]*)>(\(deleted\))?\) = 0", line)
            if found and os.path.basename(found.group(2)) == "out_x.txt":
                times.append(float(found.group(1)))
                deleted = found.group(3) is not None
    return times, deleted


def one_round(arguments, generator, existing, converter_input, generator_input, tables):
    with tempfile.TemporaryDirectory(prefix="tableau2c-race-") as directory:
        with open(os.path.join(directory, "tableau.txt"), "wb") as text:
            text.write(converter_input)
        with open(os.path.join(directory, "records.txt"), "wb") as text:
            text.write(generator_input)
        output = os.path.join(directory, "out_x.txt")
        if existing:
            with open(output, "wb") as text:
                text.write(OLD_TABLE)
        log = os.path.join(directory, "..", os.path.basename(directory) + ".strace")
        converter_command = ["strace", "--seccomp-bpf", "-f", "-qq", "-y", "-ttt", "-e", "trace=close", "-o", log,
                             arguments.converter]
        generator_command = [arguments.generator, "records.txt", "out_x.txt"]
        # A sanitized build's leak check cannot run under strace.
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        converter_first = generator.random() < 0.5
        gap = generator.uniform(0, arguments.most_gap)
        runs = {}
        for name in (("converter", "generator") if converter_first else ("generator", "converter")):
            if runs:
                time.sleep(gap)
            command = converter_command if name == "converter" else generator_command
            runs[name] = subprocess.Popen(command, cwd=directory, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, env=environment)
        ended = {}
        while len(ended) < 2:
            pid, status = os.wait()
            for name, run in runs.items():
                if run.pid == pid:
                    ended[name] = (os.waitstatus_to_exitcode(status), time.time())
                    run.returncode = ended[name][0]
        closes, deleted = converter_closes(log)
        os.remove(log)
        with open(output, "rb") as text:
            final = text.read()
        listing = sorted(os.listdir(directory))
    faults = []
    for name, (status, _) in ended.items():
        if status != 0:
            faults.append(f"{name} exited {status}")
    if ended["converter"][0] == 0 and deleted:
        faults.append("the converter exited 0 and closed an out_x.txt no longer under the name")
    if ended["converter"][0] == 0 and not closes:
        faults.append("the converter's close of out_x.txt is not in its trace")
    owner = next((name for name, table in tables.items() if final == table), None)
    if owner is None:
        faults.append(f"the final out_x.txt is neither table ({len(final)} bytes)")
    elif owner == "generator" and closes and ended["generator"][1] < closes[-1]:
        faults.append("the generator's table is final, and it ended before the converter released")
    if listing != ["out_x.txt", "records.txt", "tableau.txt"]:
        faults.append(f"left in the directory: {listing}")
    return faults, owner, converter_first


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--converter", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--rounds", type=int, default=300, help="on a new out_x.txt, and as many on an existing one")
    parser.add_argument("--most-gap", type=float, default=0.02, help="the longest wait between the starts, in s")
    parser.add_argument("--seed", type=int, default=1)
    arguments = parser.parse_args()
    arguments.converter = os.path.abspath(arguments.converter)
    arguments.generator = os.path.abspath(arguments.generator)
    generator = random.Random(arguments.seed)
    failed = 0
    for existing in (False, True):
        counts = {"converter": 0, "generator": 0, None: 0}
        bad = 0
        for number in range(arguments.rounds):
            # Inputs of a few sizes, so that either run may take longer.
            converter_input = records(generator, generator.choice((10, 100000, 400000)))
            generator_input = records(generator, generator.choice((10, 100000, 400000)))
            with tempfile.TemporaryDirectory(prefix="tableau2c-alone-") as alone:
                with open(os.path.join(alone, "tableau.txt"), "wb") as text:
                    text.write(converter_input)
                with open(os.path.join(alone, "records.txt"), "wb") as text:
                    text.write(generator_input)
                tables = {
                    "converter": table_alone(arguments.converter, [], alone, "out_x.txt"),
                    "generator": table_alone(arguments.generator, ["records.txt", "g.txt"], alone, "g.txt"),
                }
            faults, owner, converter_first = one_round(arguments, generator, existing, converter_input,
                                                       generator_input, tables)
            counts[owner] += 1
            if faults:
                bad += 1
                print(f"{'existing' if existing else 'new'} round {number} "
                      f"({'converter' if converter_first else 'generator'} first): {'; '.join(faults)}")
        failed += bad
        print(f"{'existing' if existing else 'new'} out_x.txt: {arguments.rounds} rounds, {bad} failed; "
              f"final table the converter's {counts['converter']}, the generator's {counts['generator']}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
