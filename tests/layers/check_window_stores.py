#!/usr/bin/env python3
"""The windows reach the stores only through the core's store commands.

No file of the window or the editor includes a store's header, and the
hubs they are given (WindowHub, PreferencesHub, EditorHub) name no store and
no rule controller, so they hand none out.

Usage: check_window_stores.py <source root>
Prints each offence and exits 1 when there is one.
"""

import pathlib
import re
import sys

WINDOW_FOLDERS = ["app/window", "app/rules-editor"]
STORE_HEADER = re.compile(
    r'#\s*include\s+"storage/(SWDatabase|SW\w*Database|SWDataWrapper)\.h"')
HUB_HEADERS = ["app/window/WindowHub.h", "app/window/PreferencesHub.h",
               "app/rules-editor/EditorHub.h"]
STORE_NAME = re.compile(r"\b(SWDatabase|SW\w*Database|SWDataWrapper|RuleController)\b")


def offences(root):
    found = []
    for folder in WINDOW_FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text().splitlines(), 1):
                if STORE_HEADER.search(line):
                    found.append(f"{path.relative_to(root)}:{number}: includes a store: "
                                 f"{line.strip()}")
    for header in HUB_HEADERS:
        path = root / header
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = STORE_NAME.search(line)
            if match:
                found.append(f"{header}:{number}: the hub names {match.group(1)}: "
                             f"{line.strip()}")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_window_stores.py <source root>", file=sys.stderr)
        return 2
    found = offences(pathlib.Path(sys.argv[1]))
    for offence in found:
        print(offence)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
