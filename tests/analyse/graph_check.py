#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`vorn analyse --graph` draws a well-formed SVG picture with one point for every judged
move of every game, and `--json` the same games for programs.

    graph_check.py VORN GAMES.pgn
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def main():
    vorn, games = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run([vorn, "analyse", games, "--depth", "4", "--json", "-o", "out.json", "--graph", "g.svg"],
                             cwd=work, capture_output=True, text=True, timeout=300)
        if run.returncode not in (0, 1) or not os.path.exists(os.path.join(work, "g.svg")):
            sys.exit(f"vorn analyse failed ({run.returncode}): {run.stderr}")
        with open(os.path.join(work, "out.json"), encoding="utf-8") as f:
            results = json.load(f)
        root = ET.parse(os.path.join(work, "g.svg")).getroot()  # raises on a malformed picture
    panels = root.findall(f"{SVG}g")
    if len(panels) != len(results["games"]):
        sys.exit(f"{len(panels)} graphs for {len(results['games'])} games")
    for panel, game in zip(panels, results["games"]):
        points = panel.findall(f"{SVG}circle")
        line = panel.find(f"{SVG}polyline").get("points").split()
        if len(points) != len(game["moves"]) or len(line) != len(game["moves"]) or not game["moves"]:
            sys.exit(f"game {game['game']}: {len(points)} points, {len(line)} line points, {len(game['moves'])} moves")
        for point, move in zip(points, game["moves"]):
            title = point.find(f"{SVG}title").text
            if move["san"] + (move["nag"] or "") not in title:
                sys.exit(f"game {game['game']}: point '{title}' for move {move['san']}")
    print(f"{len(panels)} graphs, {sum(len(g['moves']) for g in results['games'])} points: 1 passed, 0 failed")


if __name__ == "__main__":
    main()
