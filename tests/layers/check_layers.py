#!/usr/bin/env python3
"""Fails when an include of src/ runs up a floor (docs/layers.md).

Usage: check_layers.py [SRC_DIR]   (default: the src/ folder beside tests/)
"""
import os
import re
import sys

# Lowest first. A file includes only headers of its own floor or lower ones.
FLOORS = [
    ("base", ["base"]),
    ("support", ["support"]),
    ("database, platform", ["database", "platform"]),
    ("host", ["host"]),
    ("domain", ["music", "player", "statistics", "toolbox"]),
    ("commands", ["commands"]),
    ("src root", []),  # run, setup, dispatcher, shell handlers
    ("main", []),      # src/main.cpp
]
FOLDER_FLOOR = {folder: i for i, (_, folders) in enumerate(FLOORS) for folder in folders}
ROOT_FLOOR = 6
MAIN_FLOOR = 7
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def floor_of(rel):
    """The floor of a path relative to src/, or None for a folder the table does not know."""
    parts = rel.split("/")
    if len(parts) == 1:
        return MAIN_FLOOR if parts[0].startswith("main.") else ROOT_FLOOR
    return FOLDER_FLOOR.get(parts[0])


def violations(src):
    found = []
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own = floor_of(rel)
            if own is None:
                found.append("%s: folder %s is not in the table of floors" % (rel, rel.split("/")[0]))
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for inc in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(src, inc)):
                    continue  # a generated or outside header
                target = floor_of(inc)
                if target is not None and target > own:
                    found.append("%s includes %s: floor %s (%d) may not use floor %s (%d)" % (
                        rel, inc, FLOORS[own][0], own + 1, FLOORS[target][0], target + 1))
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src")
    found = violations(src)
    for line in found:
        print("layers: " + line)
    if found:
        print("layers: %d include(s) run up a floor; see docs/layers.md" % len(found))
        return 1
    print("layers: every include of %s keeps to its floor" % os.path.normpath(src))
    return 0


if __name__ == "__main__":
    sys.exit(main())
