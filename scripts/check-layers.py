#!/usr/bin/env python3
"""Lists every include in src/ that runs back up the layers or closes a circle in the game layer.

The layers, lowest first: engine, platform, game (with common), scenes, app. A file may include
its own layer's headers and those of the layers below it. The build already refuses most
upward includes (each layer's include root reaches only its own folders and those it links);
this check says it in one line per include, and it also sees what the build cannot: the game
layer is one library, so its subsystems (src/game/<name>) may include each other freely there.
Here they have an order, lowest first (GAME_ORDER below): a subsystem includes only those before
it in the order and itself, so no two of them can ever include each other round a circle.
Circles are looked for on their own too (a subsystem missing from the order still cannot close
one).

  scripts/check-layers.py                 the tree this script is in
  scripts/check-layers.py --root DIR      another tree (DIR/src/...): the test's fixtures

Prints "path:line: ..." for each fault and a closing count; exit status 1 when there is any.
Includes against the game layer's order that were there before the order was set are listed in
scripts/layers-known.txt ("file -> included path", one a line): they are counted, not failed,
until they are gone (the goal is none), and an entry that no longer happens must be struck.
"""
import argparse
import os
import re
import sys

LAYERS = ["engine", "platform", "game", "scenes", "app"]
# The folders of each layer under src/.
FOLDERS = {"engine": "engine", "platform": "platform", "common": "game", "game": "game",
           "scenes": "scenes", "app": "app"}
# The game layer's pieces, lowest first. common (the event channel, the trace, the process
# state) sits below them all; state (the run state the rooms share: paused, frozen, the
# selected skin, the phase) below every room that reads it.
# The obstacles come before the judging that judges them, and the judging before the music
# that follows its hits and misses.
GAME_ORDER = ["common", "state", "input", "obstacles", "judging", "music", "player", "scoring",
              "run", "shop", "screens"]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".inl")


def piece_of(rel):
    """(layer, game piece or None) of a path under src/, like "game/scoring/Score.h"."""
    parts = rel.split("/")
    top = parts[0]
    if top not in FOLDERS:
        return None, None
    layer = FOLDERS[top]
    if top == "common":
        return layer, "common"
    if top == "game":
        return layer, parts[1] if len(parts) > 2 else None
    return layer, None


def scan(root):
    """Every quoted include under root/src: (file, line, included path under src/)."""
    src = os.path.join(root, "src")
    found = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m:
                        continue
                    target = m.group(1)
                    # A path of its own folder ("Foo.h") is the same piece; one under a layer's
                    # folder names its piece.
                    if target.split("/")[0] not in FOLDERS:
                        here = os.path.join(os.path.dirname(rel), target)
                        target = os.path.normpath(here).replace(os.sep, "/")
                    found.append((rel, number, target))
    return found


def circles(edges):
    """The strongly connected groups of more than one piece (Tarjan), each sorted."""
    index, low, stack, on, out = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                out.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return out


def check(root, known):
    """(faults, known faults met): each a line to print."""
    faults = []
    met = set()
    edges = {}  # game piece -> pieces it includes
    where = {}  # (from piece, to piece) -> first include that makes the edge
    for rel, number, target in scan(root):
        layer, piece = piece_of(rel)
        to_layer, to_piece = piece_of(target)
        if layer is None or to_layer is None:
            continue
        at = f"src/{rel}:{number}"
        if LAYERS.index(to_layer) > LAYERS.index(layer):
            faults.append(f"{at}: includes \"{target}\": {layer} may not reach up to {to_layer}")
            continue
        if layer == "game" and to_layer == "game" and piece and to_piece and piece != to_piece:
            edges.setdefault(piece, set()).add(to_piece)
            where.setdefault((piece, to_piece), f"{at}: includes \"{target}\"")
            if piece in GAME_ORDER and to_piece in GAME_ORDER and \
                    GAME_ORDER.index(to_piece) > GAME_ORDER.index(piece):
                key = f"src/{rel} -> {target}"
                if key in known:
                    met.add(key)
                    continue
                faults.append(f"{at}: includes \"{target}\": game/{piece} comes before "
                              f"game/{to_piece} in the game layer's order")
    for key in sorted(known - met):
        faults.append(f"scripts/layers-known.txt: \"{key}\" no longer happens: strike it")
    # With every piece in the order, a circle needs an include against it: one that is known
    # makes a known circle, listed once the known includes are counted.
    for group in circles(edges):
        if known and all(p in GAME_ORDER for p in group) and not any(
                f.endswith("in the game layer's order") for f in faults):
            continue
        links = [where[(a, b)] for a in group for b in sorted(edges.get(a, ())) if b in group]
        faults.append("circle in the game layer: " + " <-> ".join(group) + "\n  " +
                      "\n  ".join(links))
    return faults, met


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--root", default=here, help="the tree to check (its src/ folder)")
    args = parser.parse_args()
    if not os.path.isdir(os.path.join(args.root, "src")):
        print(f"check-layers: no src/ folder in {args.root}", file=sys.stderr)
        return 2
    known = set()
    known_file = os.path.join(args.root, "scripts", "layers-known.txt")
    if os.path.exists(known_file):
        with open(known_file, encoding="utf-8") as f:
            known = {line.strip() for line in f if line.strip() and not line.startswith("#")}
    faults, met = check(args.root, known)
    for f in faults:
        print(f)
    if met:
        print(f"check-layers: {len(met)} known include{'' if len(met) == 1 else 's'} against the "
              f"game layer's order (scripts/layers-known.txt; the goal is none)")
    print(f"check-layers: {len(faults)} fault{'' if len(faults) == 1 else 's'} "
          f"(includes up the layers or round a circle)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
