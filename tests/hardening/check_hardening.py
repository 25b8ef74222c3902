#!/usr/bin/env python3
"""Checks that a program or module was built hardened.

Usage: check_hardening.py FILE [--fortified]

Bound at start (BIND_NOW) with a read-only relocation table (GNU_RELRO), and
calls the stack protector's check; with --fortified also one of the checked
buffer functions (__*_chk).
"""
import re
import subprocess
import sys


def tool_output(*arguments):
    return subprocess.run(arguments, check=True, capture_output=True, text=True).stdout


def main():
    path = sys.argv[1]
    fortified = "--fortified" in sys.argv[2:]
    dynamic = tool_output("readelf", "-d", "-W", path)
    segments = tool_output("readelf", "-l", "-W", path)
    undefined = tool_output("nm", "-D", "--undefined-only", path).split()
    missing = []
    if not re.search(r"\(FLAGS\)\s+.*\bBIND_NOW\b|\(FLAGS_1\)\s+.*\bNOW\b", dynamic):
        missing.append("BIND_NOW (-z now)")
    if "GNU_RELRO" not in segments:
        missing.append("GNU_RELRO (-z relro)")
    if not any(symbol.startswith("__stack_chk_fail") for symbol in undefined):
        missing.append("__stack_chk_fail (-fstack-protector-strong)")
    if fortified and not any(re.fullmatch(r"__\w+_chk(@.*)?", symbol) and
                             not symbol.startswith("__stack_chk") for symbol in undefined):
        missing.append("a __*_chk function (-D_FORTIFY_SOURCE)")
    for item in missing:
        print(f"{path}: no {item}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
