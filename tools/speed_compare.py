#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Interleaved speed comparison of two vorn binaries.

Runs the same tool command (by default `bench`) with the old and the new binary in turn,
A B A B ..., so that a change in the machine's load falls on both alike, and prints the
median of the per-pair ratios old time / new time with their range. A ratio above 1
means the new binary is faster. Time is the child's CPU time (user + system), which
other processes on a busy machine disturb less than the wall clock.

Both binaries must print the same "Nodes searched:" line: a speed-up that changes the
search is not a speed-up. The script stops with status 1 when they differ.

    tools/speed_compare.py OLD NEW [--pairs 7] [-- bench 6]
    tools/speed_compare.py OLD NEW --pairs 5 -- perft 6

The default command is bench.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

NODES = re.compile(rb"^Nodes searched: (\d+)", re.MULTILINE)


def run_once(binary, command, timeout):
    """CPU seconds of one run and its node line (None when it prints none)."""
    # A fresh working directory each time: no book, settings file or log is read.
    with tempfile.TemporaryDirectory() as work:
        with tempfile.TemporaryFile() as out:
            proc = subprocess.Popen([binary] + command, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, cwd=work)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                sys.exit(f"{binary} {' '.join(command)}: no end within {timeout} s")
            # The child has been reaped by wait(); its times are in the children's usage.
            out.seek(0)
            text = out.read()
    if proc.returncode != 0:
        sys.exit(f"{binary} {' '.join(command)}: exit status {proc.returncode}\n"
                 + text.decode(errors="replace"))
    match = NODES.search(text)
    return match.group(1).decode() if match else None


def cpu_of_child(binary, command, timeout):
    before = os.times()
    nodes = run_once(binary, command, timeout)
    after = os.times()
    seconds = (after.children_user - before.children_user) + (after.children_system - before.children_system)
    return seconds, nodes


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("old", help="the binary measured against (A)")
    parser.add_argument("new", help="the binary under test (B)")
    parser.add_argument("--pairs", type=int, default=7, help="A B pairs to run (at least 1; default 7)")
    parser.add_argument("--timeout", type=float, default=600, help="seconds one run may take")
    # The tool command follows "--" and is taken apart here, as argparse would not let
    # it follow the options.
    argv = sys.argv[1:]
    command = argv[argv.index("--") + 1:] if "--" in argv else []
    if "--" in argv:
        argv = argv[:argv.index("--")]
    args = parser.parse_args(argv)
    if args.pairs < 1:
        parser.error("--pairs must be at least 1")
    command = command or ["bench"]
    for b in (args.old, args.new):
        if not os.access(b, os.X_OK):
            parser.error(f"{b}: not an executable file")
    binaries = [os.path.abspath(args.old), os.path.abspath(args.new)]

    ratios = []
    for i in range(args.pairs):
        (ta, na), (tb, nb) = (cpu_of_child(b, command, args.timeout) for b in binaries)
        if na != nb:
            print(f"node counts differ: {na} (old) against {nb} (new)")
            return 1
        if ta <= 0 or tb <= 0:
            sys.exit("a run took no measurable time; choose a longer command")
        ratios.append(ta / tb)
        print(f"pair {i + 1}: old {ta:.3f} s  new {tb:.3f} s  ratio {ta / tb:.3f}", flush=True)

    print(f"command: {' '.join(command)}" + (f"  nodes {na}" if na else ""))
    print(f"median ratio {statistics.median(ratios):.3f}  range {min(ratios):.3f} .. {max(ratios):.3f}"
          f"  over {len(ratios)} pairs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
