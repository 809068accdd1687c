#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Include-layer check: every #include "..." under src/ (and in tools/*.cpp) may point only
into its own folder or into a folder that LAYERS lets it use; anything that points up or
sideways fails, and so does a folder the table does not know.

    tools/check_layers.py [SOURCE_ROOT]

Exits 0 when every include keeps to the table, 1 with one line per offending include.
"""
import os
import re
import sys

# Bottom to top: platform; text helpers; the session (settings, log, input reader,
# program end), a service of both engines; board; notation, eval and book side by side;
# search; protocol; driver.
# Each folder with the folders it may include besides its own. A folder listed here that
# does not exist yet is fine; an existing one that is missing here fails.
BASE = ("platform", "text")
LAYERS = {
    "platform": (),
    "text": ("platform",),
    "session": BASE,
    "board": BASE,
    "notation": BASE + ("board",),
    "eval": BASE + ("board",),
    "book": BASE + ("board",),
    "strongeval": BASE + ("board", "notation", "eval"),  # its tuner reads game files
    "bookmake": BASE + ("board", "notation", "book"),
    "web": BASE + ("board", "notation", "book"),
    "search": BASE + ("board", "notation", "eval", "book", "session"),
    "nnue": BASE + ("board",),
    "strong": BASE + ("board", "notation", "eval", "strongeval", "nnue", "book", "session"),
    # `vorn analyse`: game files read, searched by the strong engine, written annotated.
    "analyse": BASE + ("board", "notation", "eval", "strongeval", "nnue", "book", "bookmake", "session", "strong"),
    "datagen": BASE + ("board", "notation", "eval", "strongeval", "nnue", "book", "session", "strong"),
    "protocol": BASE + ("board", "notation", "eval", "book", "search", "session"),
    "driver": "*",  # the top: everything
    "tools": "*",   # tools/*.cpp stand beside the driver
}
# Never included from another folder, whatever the table says.
TOP = "driver"
# (including file, included header, why) for the rare include the table cannot allow.
EXCEPTIONS = []

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def sources(root):
    """(path relative to root, folder it belongs to) for every file the check reads."""
    src = os.path.join(root, "src")
    for folder in sorted(os.listdir(src)):
        base = os.path.join(src, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith((".h", ".hpp", ".cpp", ".cc")):
                    yield os.path.relpath(os.path.join(dirpath, name), root), folder
    tools = os.path.join(root, "tools")
    if os.path.isdir(tools):
        for name in sorted(os.listdir(tools)):
            if name.endswith(".cpp"):
                yield os.path.join("tools", name), "tools"


def problems(root):
    found = []
    allowed_exceptions = {(f, h) for f, h, _ in EXCEPTIONS}
    for path, folder in sources(root):
        if folder not in LAYERS:
            found.append(f"{path}: folder '{folder}' is not in the layer table of {sys.argv[0]}")
            continue
        may = LAYERS[folder]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = m.group(1)
                if "/" not in header:
                    continue  # beside the including file, in its own folder
                target = header.split("/", 1)[0]
                if target == folder or (path, header) in allowed_exceptions:
                    continue
                if target == TOP:
                    found.append(f"{path}:{number}: includes {header}: nothing includes {TOP}")
                elif target not in LAYERS:
                    found.append(f"{path}:{number}: includes {header}: '{target}' is not in the layer table")
                elif may != "*" and target not in may:
                    found.append(f"{path}:{number}: includes {header}: {folder} may not include {target}")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = problems(root)
    for p in found:
        print(p)
    print(f"include layers: {len(found)} include(s) out of place" if found else "include layers: all in place")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
