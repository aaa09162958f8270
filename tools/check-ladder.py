#!/usr/bin/env python3
"""Fails when an include points up the ladder of src's folders, or one tool includes
another's files. The rungs, bottom first, are listed in RUNGS (docs/ARCHITECTURE.md)."""
import pathlib
import re
import sys

RUNGS = ['machine', 'os', 'palette', 'display', 'world', 'views', 'shell', 'outputs', 'hosts']
TOOLS = len(RUNGS)
# Includes that may point up, each with its reason in docs/ARCHITECTURE.md.
ALLOWED = {
    # The random palette draws from the world's one shared random sequence.
    'src/palette/palette_effects.cpp includes "world/random.h"',
}

root = pathlib.Path(__file__).resolve().parent.parent


def rung_of_file(path):
    parts = path.relative_to(root).parts
    if parts[0] == 'src' and parts[1] in RUNGS:
        return RUNGS.index(parts[1]), None
    if parts[0] == 'tools':
        return TOOLS, parts[1] if len(parts) > 2 else None
    return None, None


def main():
    faults = []
    files = [p for d in ('src', 'tools') for p in (root / d).rglob('*') if p.suffix in ('.cpp', '.h')]
    for path in sorted(files):
        rung, tool = rung_of_file(path)
        if rung is None:
            continue
        for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', path.read_text(), re.M):
            head = name.split('/')[0]
            if head in RUNGS:
                target, other = RUNGS.index(head), None
            elif tool and (root / 'tools' / head).is_dir() and '/' in name:
                target, other = TOOLS, head
            else:
                continue
            where = f'{path.relative_to(root)} includes "{name}"'
            if where in ALLOWED:
                continue
            if target > rung:
                faults.append(f'{where}: up the ladder')
            elif other and other != tool:
                faults.append(f'{where}: another tool\'s file')
    for f in faults:
        print('check-ladder:', f, file=sys.stderr)
    if faults:
        return 1
    print(f'check-ladder: {len(files)} files, every include points down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
