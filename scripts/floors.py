#!/usr/bin/env python3
"""Lists the includes that climb a floor: a product file that includes a file of a folder above
its own. Floors, bottom to top, are FLOORS below; folders on one floor do not include each
other. Tests and benchmarks sit above everything and are not checked. Prints one line per
climbing include and exits 1 when there is one, 0 otherwise."""
import os
import re
import subprocess
import sys

# Bottom to top; a tuple is one floor of folders that do not include each other.
FLOORS = ["platform", "runtime", "numerics", ("mesh", "bspline"), "topology", "segment",
          "classify", "surftools", "surface", "merge", "trim", "brep", "export", "app"]

RANK = {}
for level, floor in enumerate(FLOORS):
    for folder in (floor if isinstance(floor, tuple) else (floor,)):
        RANK[folder] = level


def folder_of(path):
    return path.split("/")[0]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    files = subprocess.check_output(["git", "ls-files", "*.cpp", "*.h"], cwd=root, text=True).split()
    climbs = []
    for path in files:
        own = folder_of(path)
        if own not in RANK:
            continue
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m:
                    continue
                target = folder_of(m.group(1))
                if target == own or target not in RANK:
                    continue
                if RANK[target] >= RANK[own]:
                    climbs.append("%s:%d: %s includes %s" % (path, number, own, m.group(1)))
    for line in climbs:
        print(line)
    return 1 if climbs else 0


if __name__ == "__main__":
    sys.exit(main())
