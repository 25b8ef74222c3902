#!/usr/bin/env python3
"""Checks the architecture notes' table of targets against the build's link graph.

Every row names its targets (second column) and the project libraries they
link (third column); a row whose target cell starts with "part of" only adds
sources to another target. Every library and program outside the test,
benchmark and fuzz folders must have a row, and each row's named libraries
must be exactly the project libraries its targets link directly.
"""
import re
import sys

LINKABLE = {"STATIC_LIBRARY", "SHARED_LIBRARY", "MODULE_LIBRARY", "INTERFACE_LIBRARY", "OBJECT_LIBRARY"}
DOCUMENTED_TYPES = LINKABLE | {"EXECUTABLE"}
NON_PRODUCT_FOLDERS = ("tests", "bench", "fuzz")
SECTION = "## Targets and dependencies"


def read_graph(path):
    graph = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            name, folder, kind, deps = line.rstrip("\n").split("|")
            graph[name] = {"folder": folder, "type": kind, "deps": set(deps.split())}
    return graph


def table_rows(path):
    with open(path, encoding="utf-8") as lines:
        text = lines.read()
    start = text.index(SECTION)
    rows = []
    for line in text[start:].splitlines()[1:]:
        if line.startswith("## "):
            break
        if line.startswith("| `"):
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            rows.append(cells)
    return rows


def named(cell, graph, types):
    return {name for name in re.findall(r"`([^`]+)`", cell)
            if name in graph and graph[name]["type"] in types}


def main(architecture, link_graph):
    graph = read_graph(link_graph)
    problems = []
    documented = set()
    for cells in table_rows(architecture):
        if len(cells) < 3:
            problems.append(f"a row without a 'depends on' cell: {cells[0]}")
            continue
        folder, target_cell, depends_cell = cells[0], cells[1], cells[2]
        if target_cell.startswith("part of"):
            continue
        targets = named(target_cell, graph, DOCUMENTED_TYPES)
        documented |= targets
        if not targets:
            continue
        linked = set().union(*(graph[t]["deps"] for t in targets)) - targets
        listed = named(depends_cell, graph, LINKABLE)
        if linked != listed:
            missing = ", ".join(sorted(linked - listed)) or "-"
            extra = ", ".join(sorted(listed - linked)) or "-"
            problems.append(f"{folder} ({', '.join(sorted(targets))}): "
                            f"links but does not list: {missing}; lists but does not link: {extra}")
    for name, target in sorted(graph.items()):
        product = not target["folder"].startswith(NON_PRODUCT_FOLDERS)
        if product and target["type"] in DOCUMENTED_TYPES and name not in documented:
            problems.append(f"{name} ({target['folder'] or '.'}) has no row")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
