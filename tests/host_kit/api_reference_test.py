#!/usr/bin/env python3
"""docs/api.md against the header and the export table: every export of
include/kestrava.h has one entry, in family order (handles, groups, items,
log entries), headed with its ordinal from cmake/Kestrava.def and showing
the header's declaration; the table by ordinal lists all 40 and links to
their entries; and the page names no function the header lacks.
Arguments: SOURCE_DIR"""

import re
import sys

FAMILIES = ["kestrava_get_handle|kestrava_release_handle", "kestrava_group_", "kestrava_item_", "kestrava_log_"]


def normal(declaration):
    return re.sub(r"\s+", " ", declaration).replace("( ", "(").strip()


def main(source):
    with open(f"{source}/include/kestrava.h") as header:
        header_text = header.read()
    declared = {name: normal(f"int {name}({parameters});") for name, parameters in
                re.findall(r"KESTRAVA_EXTERN\(int\)\s+(kestrava_\w+)\(([^)]*)\);", header_text)}
    with open(f"{source}/cmake/Kestrava.def") as exports:
        ordinals = {name: int(number) for name, number in re.findall(r"^\s*(kestrava_\w+) @(\d+)", exports.read(), re.M)}
    with open(f"{source}/docs/api.md") as page:
        text = page.read()
    problems = []
    if len(declared) != 40 or set(ordinals) != set(declared):
        problems.append(f"the header declares {len(declared)} exports and Kestrava.def numbers {len(ordinals)}: "
                        f"{sorted(set(declared) ^ set(ordinals))}")

    entries = re.findall(r"^#### `(kestrava_\w+)` \(ordinal (\d+)\)\n\n```c\n(.*?)\n```", text, re.M | re.S)
    headed = [name for name, _, _ in entries]
    for name in sorted(set(declared) - set(headed)):
        problems.append(f"{name} has no entry")
    for name in sorted({name for name in headed if headed.count(name) > 1}):
        problems.append(f"{name} has {headed.count(name)} entries")
    for name, ordinal, declaration in entries:
        if name not in declared:
            problems.append(f"the entry {name} is of no export")
            continue
        if int(ordinal) != ordinals.get(name):
            problems.append(f"{name} is headed with ordinal {ordinal}, not {ordinals.get(name)}")
        if normal(declaration) != declared[name]:
            problems.append(f"{name} is shown as\n  {normal(declaration)}\nnot as the header declares it\n  {declared[name]}")
    family_of = [next(i for i, family in enumerate(FAMILIES) if re.match(family, name)) for name in headed]
    if family_of != sorted(family_of):
        problems.append("the entries are not in family order (handles, groups, items, log entries): " +
                        ", ".join(headed))

    table = re.findall(r"\| (\d+) \| \[`(kestrava_\w+)`\]\(#([\w-]+)\)", text)
    if sorted((int(number), name) for number, name, _ in table) != sorted((n, name) for name, n in ordinals.items()):
        problems.append("the table by ordinal does not list each export once at its ordinal")
    anchors = {f"{name}-ordinal-{ordinal}" for name, ordinal, _ in entries}
    for number, name, anchor in table:
        if anchor not in anchors:
            problems.append(f"the table links {name} to #{anchor}, which is no entry's")

    for name in sorted(set(re.findall(r"\bkestrava_\w+", text)) - set(re.findall(r"\bkestrava_\w+", header_text))):
        problems.append(f"the page names {name}, which the header does not declare")

    for problem in problems:
        print(f"docs/api.md: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
