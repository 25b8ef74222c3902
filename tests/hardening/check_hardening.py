#!/usr/bin/env python3
"""Checks that a program or module was built hardened.

Usage: check_hardening.py FILE [--fortified COMPILE_COMMANDS TARGET]

Bound at start (BIND_NOW) with a read-only relocation table (GNU_RELRO), and
calls the stack protector's check; with --fortified also that every source of
TARGET was compiled, as the compilation database COMPILE_COMMANDS tells, with
checked buffer functions (-D_FORTIFY_SOURCE=2 or more) and optimisation,
which they need. The flags are checked rather than the checked functions
(__*_chk) the file calls: a small module built in one unit may call none.
"""
import json
import re
import shlex
import subprocess
import sys


def tool_output(*arguments):
    return subprocess.run(arguments, check=True, capture_output=True, text=True).stdout


def target_commands(database, target):
    """The argument lists of the compiles whose objects belong to the target."""
    marker = f"/CMakeFiles/{target}.dir/"
    with open(database, encoding="utf-8") as file:
        entries = json.load(file)
    for entry in entries:
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        if "-o" in arguments and marker in "/" + arguments[arguments.index("-o") + 1]:
            yield arguments


def is_fortified(arguments):
    """The last word on _FORTIFY_SOURCE defines a level of 2 or more, and the
    last optimisation level is not 0."""
    level = 0
    optimised = False
    for argument in arguments:
        if argument == "-U_FORTIFY_SOURCE":
            level = 0
        elif match := re.fullmatch(r"-D_FORTIFY_SOURCE=(\d+)", argument):
            level = int(match.group(1))
        elif re.fullmatch(r"-O.*", argument):
            optimised = argument != "-O0"
    return level >= 2 and optimised


def main():
    path = sys.argv[1]
    options = sys.argv[2:]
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
    if options[:1] == ["--fortified"]:
        database, target = options[1:3]
        commands = list(target_commands(database, target))
        if not commands or not all(is_fortified(arguments) for arguments in commands):
            missing.append(f"-D_FORTIFY_SOURCE=2 with optimisation in every compile of {target}")
    for item in missing:
        print(f"{path}: no {item}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
