#!/usr/bin/env python3
"""Checks that includes under a source root point only downward.

Layers, lowest first: platform, lib, the placement engine, the feature
modules, commands, shell.
A file may include its own folder or any lower layer; among the feature
modules, includes must form no cycle between folders. Any folder not named
here is reported, so a new module is placed in a layer on purpose.

Usage: include_layers.py SRC_ROOT   (exit 0 when sound, 1 with one line per fault)
"""
import pathlib
import re
import sys

LAYERS = {"platform": 0, "lib": 1, "placement": 2, "scanner": 3, "zip_ops": 3, "conflicts": 3, "backups": 3,
          "updater": 3, "commands": 4, "shell": 5}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def folder_of(root, path):
    return path.relative_to(root).parts[0]


def find_cycle(edges):
    """One folder cycle in edges (folder -> set of folders) as a list, or None."""
    state = {}

    def visit(node, trail):
        state[node] = "open"
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return trail[trail.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt, trail + [nxt])
                if found:
                    return found
        state[node] = "done"
        return None

    for start in sorted(edges):
        if start not in state:
            found = visit(start, [start])
            if found:
                return found
    return None


def main(root):
    root = pathlib.Path(root)
    faults = []
    edges = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".cc", ".c") or not path.is_file():
            continue
        here = folder_of(root, path)
        if here not in LAYERS:
            faults.append(f"{path.relative_to(root)}: folder {here} has no layer")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == here:
                continue
            there = match.group(1)
            if there not in LAYERS:
                continue  # a system or library header
            if LAYERS[there] > LAYERS[here]:
                faults.append(f"{path.relative_to(root)}:{number}: {here} includes {there}, a layer above it")
            elif LAYERS[there] == LAYERS[here]:
                edges.setdefault(here, set()).add(there)
    cycle = find_cycle(edges)
    if cycle:
        faults.append("folder cycle: " + " -> ".join(cycle))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
