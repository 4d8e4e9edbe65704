#!/usr/bin/env python3
"""Fails, naming file and line, on every include inside src/platform that
goes against the order of the areas in src/platform/areas.txt (lowest
first): a file may include its own area and the areas listed before it.

With --known FILE, the lines of FILE ("path:include", # for comments) name
upward includes not yet taken away: they are reported apart and pass, and
one that no longer occurs fails, so the list only shrinks."""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def read_order(path):
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip() and not line.lstrip().startswith("#")]


def check(root):
    platform = os.path.join(root, "src", "platform")
    order = read_order(os.path.join(platform, "areas.txt"))
    rank = {area: i for i, area in enumerate(order)}
    errors = []
    for area in sorted(os.listdir(platform)):
        folder = os.path.join(platform, area)
        if not os.path.isdir(folder):
            continue
        if area not in rank:
            errors.append(f"src/platform/{area}: an area that src/platform/areas.txt does not place")
            continue
        for dirpath, _, files in os.walk(folder):
            for name in sorted(files):
                path = os.path.join(dirpath, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if ".." in target.split("/"):
                            errors.append(f"{shown}:{number}: includes {target} by a relative path")
                            continue
                        parts = target.split("/")
                        if len(parts) < 3 or parts[0] != "platform":
                            continue
                        other = parts[1]
                        if other not in rank:
                            errors.append(f"{shown}:{number}: includes {target} of an unplaced area")
                        elif rank[other] > rank[area]:
                            errors.append((f"{shown}:{target}",
                                           f"{shown}:{number}: {area} includes {target}, "
                                           f"which is above it"))
    return [e if isinstance(e, tuple) else (None, e) for e in errors]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("root", help="the repository's folder")
    parser.add_argument("--known", help="upward includes still to be taken away")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.root, "src", "platform", "areas.txt")):
        print(f"usage: include_order.py REPOSITORY  ({args.root} has no src/platform/areas.txt)",
              file=sys.stderr)
        return 2
    known = set(read_order(args.known)) if args.known else set()
    found = check(args.root)
    errors = [text for key, text in found if key not in known]
    tolerated = [text for key, text in found if key in known]
    gone = sorted(known - {key for key, _ in found})
    for text in tolerated:
        print(f"(known) {text}")
    errors += [f"{key}: listed in {args.known} but no longer there; take it off the list" for key in gone]
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include(s) against the order of src/platform/areas.txt")
        return 1
    if tolerated:
        print(f"no include goes upward but the {len(tolerated)} listed in {args.known}")
    else:
        print("every include of src/platform follows the order of its areas")
    return 0


if __name__ == "__main__":
    sys.exit(main())
