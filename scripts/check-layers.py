#!/usr/bin/env python3
"""Lists every include in src/ that runs against the layer order.

The order is the one ARCHITECTURE.md gives on its "Layers, bottom to top:"
line. A file may include from its own folder and from any folder below it;
an include from a folder above, or from a folder the order does not name, is
listed. Exits 1 when anything is listed, 0 when the includes all point down.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ORDER_LINE = re.compile(r"^Layers, bottom to top:\s*(.+?)\.?\s*$", re.M)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"/]+)/[^"]+"', re.M)


def layer_order():
    text = (ROOT / "ARCHITECTURE.md").read_text(encoding="utf-8")
    match = ORDER_LINE.search(text)
    if not match:
        sys.exit('ARCHITECTURE.md has no "Layers, bottom to top:" line')
    return [name.strip(" `") for name in match.group(1).split(",")]


def violations(order):
    rank = {name: i for i, name in enumerate(order)}
    found = []
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(ROOT / "src").parts[0]
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            target = match.group(1)
            line = text.count("\n", 0, match.start()) + 1
            where = f"src/{path.relative_to(ROOT / 'src')}:{line}"
            if folder not in rank:
                found.append(f"{where}: src/{folder}/ has no place in the order")
                break
            if target not in rank:
                found.append(f"{where}: includes {target}/, which has no place in the order")
            elif rank[target] > rank[folder]:
                found.append(f"{where}: {folder} includes {target}/, a layer above it")
    return found


def main():
    order = layer_order()
    found = violations(order)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) against the order: {', '.join(order)}")
        return 1
    print(f"every include follows the order: {', '.join(order)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
