#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tests of tools/spsa.py without games: the step, resuming, the state file, the lines
for tunables.h, and the options the engine offers.

    tools/test_spsa.py [VORN TUNING]   TUNING 1: VORN is the tuning build, 0: the ordinary one
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # nothing of the test's left in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spsa  # noqa: E402

RANGES = {"wide": (85, 40, 160), "narrow": (3, 2, 5), "edge": (100, 30, 100)}
ENGINE = (sys.argv[1], sys.argv[2] == "1") if len(sys.argv) == 3 else None


def fresh(iterations=20):
    return spsa.new_state(RANGES, ["wide", "narrow", "edge"], iterations, seed=7, c_frac=0.05, step=1.0)


def oracle(plus, minus):
    """Games that the engine whose "wide" is nearer 120 wins, 8 to 0 (a tie: all drawn)."""
    a, b = abs(plus["wide"] - 120), abs(minus["wide"] - 120)
    return (8, 0, 0) if a < b else (0, 0, 8) if a > b else (0, 8, 0)


def run(state, iterations):
    for _ in range(iterations):
        plus, minus = spsa.perturbation(state, state["iteration"])
        spsa.step(state, plus, minus, *oracle(plus, minus))


class Schedule(unittest.TestCase):
    def test_first_step_and_ranges(self):
        state = fresh()
        plus, minus = spsa.perturbation(state, 0)
        for p in state["params"]:
            with self.subTest(p["name"]):
                self.assertNotEqual(plus[p["name"]], minus[p["name"]])
                for v in (plus[p["name"]], minus[p["name"]]):
                    self.assertTrue(p["low"] <= v <= p["high"])
        spsa.step(state, plus, minus, 5, 2, 1)  # the plus engine scored (5 - 1) / 8
        # c * (W - L) / games toward the plus engine's value: wide's c is 6 (a twentieth
        # of its range), narrow's the least, 1; edge stays within its range.
        for name, start, moved in (("wide", 85, 3), ("narrow", 3, 0.5)):
            with self.subTest(name):
                sign = 1 if plus[name] > minus[name] else -1
                value = next(p["value"] for p in state["params"] if p["name"] == name)
                self.assertAlmostEqual(value, start + sign * moved)
        self.assertLessEqual(state["params"][2]["value"], 100)
        self.assertEqual(state["iteration"], 1)
        self.assertEqual(state["history"][0]["wins"], 5)

    def test_moves_toward_what_wins(self):
        state = fresh(60)
        run(state, 60)
        wide = next(p for p in state["params"] if p["name"] == "wide")
        self.assertGreater(wide["value"], 105)

    def test_resumed_run_repeats_an_unbroken_one(self):
        whole = fresh()
        run(whole, 10)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "state.json")
            half = fresh()
            run(half, 4)
            spsa.save(half, path)
            resumed = spsa.load(path)
            run(resumed, 6)
        self.assertEqual(json.dumps(resumed, sort_keys=True), json.dumps(whole, sort_keys=True))


class StateFile(unittest.TestCase):
    def test_whole_or_nothing(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "state.json")
            spsa.save(fresh(), path)
            with open(path, encoding="utf-8") as f:
                before = f.read()
            broken = fresh()
            broken["params"][1]["value"] = {1, 2}  # cannot be written
            with self.assertRaises(TypeError):
                spsa.save(broken, path)
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), before)
            self.assertEqual(os.listdir(d), ["state.json"])

    def test_foreign_file_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "other.json")
            with open(path, "w", encoding="utf-8") as f:
                f.write('{"values": [1]}')
            with self.assertRaises(spsa.TuneError):
                spsa.load(path)


class Stopped(unittest.TestCase):
    @unittest.skipIf(shutil.which("node") is None, "no node for a stand-in referee")
    def test_kill_ends_the_games_under_way(self):
        with tempfile.TemporaryDirectory() as d:
            state, pidfile, referee = (os.path.join(d, n) for n in ("state.json", "pid", "referee.js"))
            spsa.save(fresh(), state)
            with open(referee, "w", encoding="utf-8") as f:
                f.write("require('fs').writeFileSync(process.env.PIDFILE, String(process.pid));"
                        "setInterval(() => {}, 1000);\n")

            def referee_pid():
                try:
                    with open(pidfile, encoding="utf-8") as f:
                        return int(f.read())
                except (OSError, ValueError):
                    return 0
            run = subprocess.Popen([sys.executable, spsa.__file__, "--state", state, "--referee", referee,
                                    "--engine", "unused"], env=dict(os.environ, PIDFILE=pidfile),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                deadline = time.monotonic() + 20
                while not referee_pid():
                    self.assertLess(time.monotonic(), deadline, "the referee never started")
                    time.sleep(0.05)
                run.send_signal(signal.SIGTERM)
                self.assertEqual(run.wait(timeout=20), 130)
                with self.assertRaises(ProcessLookupError):
                    os.kill(referee_pid(), 0)
            finally:
                run.kill()
                if referee_pid():  # what a failed run left behind
                    try:
                        os.kill(referee_pid(), signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            self.assertEqual(spsa.load(state)["iteration"], 0)


class TableLines(unittest.TestCase):
    def test_backslash_column_kept(self):
        header = ("    X(wide, 85, 40, 160)                 \\\n"
                  "    X(narrow, 3, 2, 5)                   \\\n"
                  "    X(edge, 100, 30, 100)\n"
                  "    X(other, 1, 0, 2)                    \\\n")
        state = fresh()
        values = {"wide": 131.4, "narrow": 4.6, "edge": 99.5}  # 99.5 rounds up
        for p in state["params"]:
            p["value"] = values[p["name"]]
        self.assertEqual(spsa.table_lines(state, header),
                         ["    X(wide, 131, 40, 160)                \\",
                          "    X(narrow, 5, 2, 5)                   \\",
                          "    X(edge, 100, 30, 100)"])
        missing = spsa.new_state(RANGES, ["wide"], 1, 1, 0.05, 1.0)
        self.assertEqual(spsa.table_lines(missing, ""), ["    X(wide, 85, 40, 160)"])

    def test_every_default_in_the_header(self):
        with open(spsa.HEADER, encoding="utf-8") as f:
            text = f.read()
        ranges = {m.group(1): tuple(int(x) for x in m.groups()[1:]) for m in spsa.TABLE_ENTRY.finditer(text)}
        state = spsa.new_state(ranges, spsa.DEFAULT_PARAMS, 1, 1, 0.05, 1.0)
        lines = spsa.table_lines(state, text)
        self.assertEqual(len(lines), len(spsa.DEFAULT_PARAMS))
        for line in lines:
            self.assertIn(line, text.splitlines())


@unittest.skipUnless(ENGINE, "no engine given")
class EngineOptions(unittest.TestCase):
    def test_tunables_offered_only_by_the_tuning_build(self):
        path, tuning = ENGINE
        ranges = spsa.engine_ranges(path)
        with open(spsa.HEADER, encoding="utf-8") as f:
            table = {m.group(1): tuple(int(x) for x in m.groups()[1:]) for m in spsa.TABLE_ENTRY.finditer(f.read())}
        for name, entry in table.items():
            with self.subTest(name):
                if tuning:
                    self.assertEqual(ranges.get(name), entry)
                else:
                    self.assertNotIn(name, ranges)


if __name__ == "__main__":
    if ENGINE:
        del sys.argv[1:]
    unittest.main(verbosity=1)
