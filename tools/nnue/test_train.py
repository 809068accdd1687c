#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The trainer end to end on a tiny data set, fast enough for CI:

    /usr/bin/python3 tools/nnue/test_train.py path/to/vorn

games of the engine -> train.py (a few epochs) -> the held-out loss falls, the engine
loads the exported network, and its integer scores equal the trainer's quantised ones
and stay within 6 cp + 3 % of the trainer's float scores. Exit 77 (skipped) without
PyTorch."""
import os
import subprocess
import sys
import tempfile

try:
    import torch  # noqa: F401
    import numpy  # noqa: F401
except ImportError:
    print("PyTorch or NumPy missing: skipped")
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    vorn = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "games.bin")
        net = os.path.join(tmp, "net.nnue")
        fixture = os.path.join(tmp, "fixture.txt")
        # 200 games, not fewer: the held-out fifth of 60 is a dozen games, whose loss
        # rose or fell by chance with any change to the search that played them.
        subprocess.run([vorn, "--strong", "datagen", data, "--threads", "2", "--games", "200", "--nodes", "400",
                        "--seed", "7"], check=True, stderr=subprocess.DEVNULL)
        out = subprocess.run([sys.executable, os.path.join(HERE, "train.py"), data, "--out", net, "--epochs", "4",
                              "--batch", "256", "--lr", "3e-3", "--threads", "2", "--held-out", "0.2",
                              "--fixture", fixture], check=True, capture_output=True, text=True).stdout
        print(out)
        held = [float(line.split("held-out loss ")[1].split(",")[0].split()[0])
                for line in out.splitlines() if "held-out loss" in line]
        failures = []
        if not (len(held) == 5 and held[-1] < held[0] * 0.95):
            failures.append(f"held-out loss did not fall by a twentieth: {held}")
        lines = open(fixture).read().splitlines()
        if len(lines) < 8:
            failures.append(f"only {len(lines)} fixture positions")
        for line in lines:
            fen, float_score, int_score = [part.strip() for part in line.split(" | ")]
            got = subprocess.run([vorn, "--strong", "eval", "--net", net] + fen.split(), check=True,
                                 capture_output=True, text=True).stdout.split()
            engine = int(got[1])
            if engine != int(int_score) or abs(engine - float(float_score)) > 6 + 0.03 * abs(float(float_score)):
                failures.append(f"{fen}: engine {engine}, trainer {int_score} (float {float_score})")
        for f in failures:
            print("FAIL:", f)
        sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
