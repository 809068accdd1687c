#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tunes the strong search's margins (src/strong/tunables.h) by SPSA over games.

It needs the tuning build, in which every tunable is a UCI option of `vorn --strong`:

    cmake -S . -B build-tune -DCMAKE_BUILD_TYPE=Release -DVORN_TUNE=ON && cmake --build build-tune
    tools/spsa.py --engine build-tune/vorn --state spsa.json --iterations 300 --games 8 \\
        --tc 5+0.05 --concurrency 4 --openings-file openings-balanced.txt

Each iteration k perturbs every tuned value v (range [low, high]) by +-c_k, each with a
sign of its own drawn at random, builds two engines from it ("plus" gets v + c_k * sign,
"minus" v - c_k * sign, both rounded and kept in range), plays --games games between them
(pairs on one opening, colours swapped) and moves v toward the side that scored:

    c_k = c / (k + 1)^gamma           a_k = a / (A + k + 1)^alpha
    v  += a_k * (W - L) / games / (v_plus - v_minus)

W and L are the plus engine's wins and losses. Per value, c = (high - low) * --c-frac
(at least 1) and a = 2 * --step * c^2 * (A + 1)^alpha, so that in the first iteration v
moves by step * c * (W - L) / games; A is a tenth of --iterations, alpha 0.602, gamma 0.101.
The signs of iteration k come from --seed and k alone, so a run repeats.

The state (values, schedule, history) is rewritten whole after every iteration; the
same command resumes a killed run from it (the schedule and the tuned names are the
state's; how the games are played is the command line's). The values are printed after
every iteration; at the end, on Ctrl-C or kill, or with --print, they are printed as lines for
tunables.h and as the options of a referee's engine spec, for the confirming match.

Games are played by tools/uci_match.py, or with --referee PATH/match.js by that referee
(Node), which also scores time forfeits and crashes as losses.
"""

import argparse
import json
import math
import os
import random
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = os.path.join(HERE, "..", "src", "strong", "tunables.h")

# The search margins and reductions that games at a fast clock can tell apart; the time
# factors want games at the clock they are for.
DEFAULT_PARAMS = ["rfpMargin", "nmpEvalOffset", "nmpEvalDivisor", "seeCaptureMargin", "futilityBase",
                  "futilitySlope", "historyPruneMargin", "lmrBase", "lmrDivisor", "lmrHistoryDivisor",
                  "qsDeltaMargin", "aspirationDelta"]

STATE_FORMAT = 1
OPTION = re.compile(r"option name (\S+) type spin default (-?\d+) min (-?\d+) max (-?\d+)$")
TABLE_ENTRY = re.compile(r"X\((\w+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+)\)")


class TuneError(Exception):
    pass


# ------------------------------------------------------------------------------------
# The schedule
# ------------------------------------------------------------------------------------

def new_state(ranges, names, iterations, seed, c_frac, step, alpha=0.602, gamma=0.101):
    """A run's start: `ranges` maps a name to (default, low, high)."""
    big_a = iterations / 10
    params = []
    for name in names:
        if name not in ranges:
            raise TuneError(f"{name} is no tunable of the engine (known: {', '.join(sorted(ranges))})")
        default, low, high = ranges[name]
        if low >= high:
            raise TuneError(f"{name} has no range to move in ({low}..{high})")
        c = max((high - low) * c_frac, 1.0)
        params.append({"name": name, "low": low, "high": high, "default": default, "value": float(default),
                       "c": c, "a": 2 * step * c * c * (big_a + 1) ** alpha})
    return {"format": STATE_FORMAT, "iterations": iterations, "seed": seed, "A": big_a, "alpha": alpha,
            "gamma": gamma, "cFrac": c_frac, "step": step, "iteration": 0, "params": params, "history": []}


def clamp(x, low, high):
    return min(max(x, low), high)


def whole(x):
    return int(math.floor(x + 0.5))


def perturbation(state, k):
    """The two engines' values of iteration k: (plus, minus), name -> int."""
    rng = random.Random(f"{state['seed']}-{k}")
    plus, minus = {}, {}
    for p in state["params"]:
        # At least half a unit, so that the two rounded values always differ.
        ck = max(p["c"] / (k + 1) ** state["gamma"], 0.5)
        sign = rng.choice((-1, 1))
        plus[p["name"]] = clamp(whole(p["value"] + sign * ck), p["low"], p["high"])
        minus[p["name"]] = clamp(whole(p["value"] - sign * ck), p["low"], p["high"])
    return plus, minus


def step(state, plus, minus, wins, draws, losses):
    """Moves the values by one iteration's result (the plus engine's) and records it."""
    k = state["iteration"]
    games = wins + draws + losses
    result = (wins - losses) / games if games else 0.0
    for p in state["params"]:
        spread = plus[p["name"]] - minus[p["name"]]
        if spread:
            ak = p["a"] / (state["A"] + k + 1) ** state["alpha"]
            p["value"] = clamp(p["value"] + ak * result / spread, p["low"], p["high"])
    state["history"].append({"iteration": k + 1, "wins": wins, "draws": draws, "losses": losses,
                             "plus": plus, "minus": minus,
                             "values": {p["name"]: round(p["value"], 3) for p in state["params"]}})
    state["iteration"] = k + 1


def save(state, path):
    """All of the state or, if anything fails on the way, the file as it was."""
    directory = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".tmp", dir=directory)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(state, f, indent=1)
            f.write("\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def load(path):
    with open(path, encoding="utf-8") as f:
        state = json.load(f)
    if not isinstance(state, dict) or state.get("format") != STATE_FORMAT:
        raise TuneError(f"{path} is not a state file of this tuner")
    return state


# ------------------------------------------------------------------------------------
# Output
# ------------------------------------------------------------------------------------

def values_line(state):
    return "  ".join(f"{p['name']} {p['value']:.2f}" for p in state["params"])


def table_lines(state, header_text):
    """The entries of tunables.h with the tuned values, the trailing backslash kept in its column."""
    tuned = {p["name"]: whole(p["value"]) for p in state["params"]}
    lines = []
    for line in header_text.splitlines():
        m = TABLE_ENTRY.search(line)
        if not m or m.group(1) not in tuned:
            continue
        name, _, low, high = m.groups()
        head = f"{line[:m.start()]}X({name}, {tuned.pop(name)}, {low}, {high})"
        rest = line[m.end():].lstrip(" ")
        column = len(line) - len(rest)
        lines.append((head.ljust(column) if len(head) < column else head + " ") + rest if rest else head)
    # Names the header does not hold (another checkout's table): the bare entries.
    for p in state["params"]:
        if p["name"] in tuned:
            lines.append(f"    X({p['name']}, {tuned[p['name']]}, {p['low']}, {p['high']})")
    return lines


def print_result(state, header):
    try:
        with open(header, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        text = ""
    print(f"after {state['iteration']} of {state['iterations']} iterations; for {os.path.normpath(header)}:")
    for line in table_lines(state, text):
        print(line)
    changed = {p["name"]: whole(p["value"]) for p in state["params"] if whole(p["value"]) != p["default"]}
    print("changed from the defaults, as a referee spec's options:")
    print(json.dumps({"options": changed}))


# ------------------------------------------------------------------------------------
# Games
# ------------------------------------------------------------------------------------

def run_child(command):
    """subprocess.run, but a child stopped by an interrupt is also waited for, so that
    none outlives the tuner (run() leaves it unwaited on KeyboardInterrupt)."""
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as child:
        try:
            out, err = child.communicate()
        except BaseException:
            child.kill()
            child.wait()
            raise
    return subprocess.CompletedProcess(command, child.returncode, out, err)


def engine_ranges(engine):
    """name -> (default, low, high) of every spin option of `engine --strong`."""
    try:
        out = subprocess.run([engine, "--strong"], input="uci\nquit\n", capture_output=True, text=True,
                             timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired) as e:
        raise TuneError(f"{engine}: {e}")
    ranges = {}
    for line in out.splitlines():
        m = OPTION.match(line.strip())
        if m:
            ranges[m.group(1)] = tuple(int(x) for x in m.groups()[1:])
    return ranges


def opening_file(source, count, seed, k, directory):
    """`count` lines of `source` for iteration k (drawn afresh each iteration), as a file."""
    with open(source, encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.split("#", 1)[0].strip()]
    if not lines:
        raise TuneError(f"{source}: no openings")
    rng = random.Random(f"{seed}-openings-{k}")
    chosen = rng.sample(lines, count) if count <= len(lines) else [rng.choice(lines) for _ in range(count)]
    path = os.path.join(directory, f"openings-{k}.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(chosen) + "\n")
    return path


def play_uci_match(args, plus, minus, openings, seed):
    command = [sys.executable, os.path.join(HERE, "uci_match.py"), "--engine", args.engine,
               "-a", f"plus=uci:{shlex.quote(args.engine)} --strong",
               "-b", f"minus=uci:{shlex.quote(args.engine)} --strong",
               "--games", str(args.games), "--tc", args.tc, "--concurrency", str(args.concurrency), "--quiet"]
    command += ["--openings-file", openings] if openings else ["--openings", str(args.random_plies), "--seed", str(seed)]
    for flag, values in (("--option-a", plus), ("--option-b", minus)):
        for name, value in list(args.option) + list(values.items()):
            command += [flag, f"{name}={value}"]
    run = run_child(command)
    m = re.search(r"^plus against minus: \+(\d+) =(\d+) -(\d+)$", run.stdout, re.M)
    failed = [line for line in run.stdout.splitlines() if line.startswith("FAIL")]
    if not m:
        raise TuneError("uci_match.py gave no result:\n" + (run.stdout + run.stderr)[-2000:])
    return tuple(int(x) for x in m.groups()), failed


def play_referee(args, plus, minus, openings, seed, directory):
    def spec(name, values):
        options = dict(args.option)
        options.update({n: str(v) for n, v in values.items()})
        return json.dumps({"name": name, "command": os.path.abspath(args.engine), "args": ["--strong"],
                           "protocol": "uci", "variant": None, "promotion": "h", "fenNightrider": "h",
                           "options": options,
                           "rejectPatterns": ["^info string bad value", "^info string unknown option",
                                              "^info string no memory"]})
    out = os.path.join(directory, f"referee-{seed}")
    command = ["node", args.referee, "-a", spec("plus", plus), "-b", spec("minus", minus), "-n", str(args.games),
               "--tc", args.tc, "-c", str(args.concurrency), "--seed", str(seed), "-o", out, "-q",
               "--openings", openings or f"random:{args.random_plies}"]
    run = run_child(command)
    try:
        with open(os.path.join(out, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
    except (OSError, ValueError):
        raise TuneError("the referee gave no summary:\n" + (run.stdout + run.stderr)[-2000:])
    shutil.rmtree(out, ignore_errors=True)
    r = summary["resultForA"]
    incidents = [i for i in summary.get("incidents", []) if i.get("type") != "falseClaim"]
    failed = [f"{i['type']} by {i['name']}: {i.get('detail', '')}" for i in incidents]
    # A refused option would score games of engines other than the ones meant.
    if any(i.get("type") == "protocol" for i in incidents):
        raise TuneError("the referee saw protocol errors:\n  " + "\n  ".join(failed))
    return (r["wins"], r["draws"], r["losses"]), failed


def play(args, state, plus, minus, directory):
    k = state["iteration"]
    seed = state["seed"] * 1000 + k
    openings = opening_file(args.openings_file, args.games // 2, state["seed"], k, directory) \
        if args.openings_file else None
    if args.referee:
        return play_referee(args, plus, minus, openings, seed, directory)
    return play_uci_match(args, plus, minus, openings, seed)


# ------------------------------------------------------------------------------------
# The run
# ------------------------------------------------------------------------------------

def names_of(args):
    if args.params_file:
        with open(args.params_file, encoding="utf-8") as f:
            return [w for line in f for w in line.split("#", 1)[0].replace(",", " ").split()]
    if args.params:
        return [w for item in args.params for w in item.replace(",", " ").split()]
    return DEFAULT_PARAMS


def tune(args):
    if os.path.exists(args.state):
        state = load(args.state)
        if state["iteration"] < state["iterations"]:
            print(f"resuming {args.state} at iteration {state['iteration'] + 1} of {state['iterations']}")
        else:
            print(f"{args.state}: all {state['iterations']} iterations done")
        if args.iterations is not None and args.iterations != state["iterations"]:
            print(f"  (its schedule is the state's: {state['iterations']} iterations, not {args.iterations})")
    else:
        ranges = engine_ranges(args.engine)
        names = names_of(args)
        missing = [n for n in names if n not in ranges]
        if missing:
            raise TuneError(f"{args.engine} has no option {', '.join(missing)}: is it the tuning build "
                            f"(cmake -DVORN_TUNE=ON)?")
        state = new_state(ranges, names, args.iterations or 200, args.seed, args.c_frac, args.step)
        save(state, args.state)
        print(f"tuning {len(names)} values over {state['iterations']} iterations of {args.games} games; "
              f"state in {args.state}")
    print(f"start: {values_line(state)}")
    directory = tempfile.mkdtemp(prefix="vorn-spsa-")
    try:
        while state["iteration"] < state["iterations"]:
            plus, minus = perturbation(state, state["iteration"])
            (w, d, l), failed = play(args, state, plus, minus, directory)
            for f in failed:
                print(f"  {f}")
            if w + d + l == 0:
                raise TuneError(f"iteration {state['iteration'] + 1}: no game was scored")
            step(state, plus, minus, w, d, l)
            save(state, args.state)
            print(f"iteration {state['iteration']}/{state['iterations']}: plus +{w} ={d} -{l}  {values_line(state)}")
            sys.stdout.flush()
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def _interrupted(signum, frame):
    raise KeyboardInterrupt


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", default=os.path.join(HERE, "..", "build-tune", "vorn"),
                        help="the tuning build of vorn (default build-tune/vorn)")
    parser.add_argument("--state", default="spsa.json", help="the run's state file, resumed when it exists")
    parser.add_argument("--params", action="append", help="names to tune, separated by commas or blanks "
                        f"(default: {','.join(DEFAULT_PARAMS)})")
    parser.add_argument("--params-file", help="names to tune, from a file (# starts a comment)")
    parser.add_argument("--iterations", type=int, help="iterations of a new run (default 200)")
    parser.add_argument("--games", type=int, default=8, help="games an iteration, an even number")
    parser.add_argument("--tc", default="5+0.05", help="BASE+INC in seconds")
    parser.add_argument("--concurrency", "-c", type=int, default=1, help="games played at once")
    parser.add_argument("--openings-file", help="openings ('startpos moves ...' lines), drawn afresh each iteration")
    parser.add_argument("--random-plies", type=int, default=8, help="random plies that start a pair without a file")
    parser.add_argument("--option", action="append", default=[], type=lambda t: tuple(t.split("=", 1)),
                        metavar="NAME=VALUE", help="an option of both engines (e.g. Hash=16)")
    parser.add_argument("--referee", help="PATH/match.js: play by the referee instead of uci_match.py")
    parser.add_argument("--c-frac", type=float, default=0.05, help="c as a share of each range")
    parser.add_argument("--step", type=float, default=1.0,
                        help="the first iteration's step in units of c when the plus engine wins every game")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--header", default=HEADER, help="tunables.h, for the printed lines")
    parser.add_argument("--print", action="store_true", help="print the state's values for tunables.h and stop")
    args = parser.parse_args(argv)
    if args.games < 2 or args.games % 2:
        parser.error("--games must be an even number, at least 2")
    if (args.iterations is not None and args.iterations < 1) or args.concurrency < 1:
        parser.error("--iterations and --concurrency must be at least 1")
    if any(len(o) != 2 for o in args.option):
        parser.error("--option takes NAME=VALUE")
    args.engine = os.path.abspath(args.engine)
    # A run stopped by kill, as by Ctrl-C: the games under way end with it, none is left playing.
    signal.signal(signal.SIGTERM, _interrupted)
    try:
        if args.print:
            print_result(load(args.state), args.header)
            return 0
        try:
            tune(args)
        except KeyboardInterrupt:
            print("\nstopped; the state keeps the last whole iteration")
            print_result(load(args.state), args.header)
            return 130
        print_result(load(args.state), args.header)
        return 0
    except (TuneError, OSError, ValueError) as e:
        print(f"spsa.py: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
