# SPDX-License-Identifier: GPL-3.0-or-later
"""vorn.exe under wine, started by a Linux program with Linux pipes (as a match runner or
XBoard on Linux starts it): a search on a clock must answer with its move in time, in
both engines and both protocols. Such a pipe is no Windows pipe, so the engine cannot ask
it how many bytes wait.

usage: linux_parent_pipes.py WINE VORN_EXE
"""
import os
import selectors
import subprocess
import sys
import tempfile
import time

START_SECONDS = 120  # wine's start under a loaded machine
MOVE_SECONDS = 20    # the clocks below give the engine 2 or 3 seconds in all

# (name, engine arguments, dialogue up to the search, what ends the start, the search
# command, what its answer starts with)
CASES = [
    ("classic UCI", [], "uci\n", "uciok", "position startpos\ngo wtime 2000 btime 2000\n", "bestmove "),
    ("strong UCI", ["--strong"], "uci\n", "uciok", "position startpos\ngo wtime 2000 btime 2000\n",
     "bestmove "),
    ("classic XBoard", [], "xboard\nprotover 2\nnew\nvariant fairy\nlevel 40 5 0\nping 1\n", "pong 1",
     "time 300\notim 300\ngo\n", "move "),
    ("strong XBoard", ["--strong"], "xboard\nprotover 2\nnew\nlevel 0 0:02 0\nping 1\n", "pong 1",
     "time 200\notim 200\ngo\n", "move "),
]


class Engine:
    def __init__(self, wine, exe, args, folder):
        self.proc = subprocess.Popen([wine, exe] + args, cwd=folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.sel = selectors.DefaultSelector()
        self.sel.register(self.proc.stdout, selectors.EVENT_READ)
        self.out = b""

    def send(self, text):
        self.proc.stdin.write(text.encode())
        self.proc.stdin.flush()

    # Reads until a line starts with `start`; the whole line, or None when `seconds` pass
    # or the output ends first.
    def line_starting(self, start, seconds):
        deadline = time.monotonic() + seconds
        want = start.encode()
        while True:
            lines = self.out.split(b"\n")
            for i, line in enumerate(lines[:-1]):
                if line.rstrip(b"\r").startswith(want):
                    self.out = b"\n".join(lines[i + 1:])
                    return line.rstrip(b"\r").decode(errors="replace")
            left = deadline - time.monotonic()
            if left <= 0 or not self.sel.select(left):
                return None
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.out += chunk

    def close(self):
        try:
            self.send("quit\n")
            self.proc.stdin.close()
            self.proc.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()


def run_case(wine, exe, case):
    name, args, start, ready, search, answer = case
    with tempfile.TemporaryDirectory() as folder:
        engine = Engine(wine, exe, args, folder)
        try:
            engine.send(start)
            if engine.line_starting(ready, START_SECONDS) is None:
                return f"{name}: no '{ready}' after the start"
            engine.send(search)
            begun = time.monotonic()
            line = engine.line_starting(answer, MOVE_SECONDS)
            if line is None:
                return f"{name}: no '{answer.strip()}' within {MOVE_SECONDS} s of the search's start"
            print(f"{name}: '{line}' after {time.monotonic() - begun:.2f} s")
            return None
        finally:
            engine.close()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    wine, exe = sys.argv[1], sys.argv[2]
    faults = [f for f in (run_case(wine, exe, c) for c in CASES) if f]
    for f in faults:
        print(f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
