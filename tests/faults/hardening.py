#!/usr/bin/env python3
"""Checks that a release build of the program carries the usual hardening, read off the ELF
file with readelf: position independence, full RELRO, a non-executable stack, the stack
protector and fortified calls.

Usage: hardening.py PROGRAM
"""

import re
import subprocess
import sys


def readelf(*arguments):
    return subprocess.run(["readelf", "-W", *arguments], capture_output=True, text=True,
                          check=True, timeout=60).stdout


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    header, segments = readelf("-h", program), readelf("-l", program)
    dynamic = readelf("-d", program)
    symbols = set(re.findall(r"\s(\w+)@", readelf("--dyn-syms", program)))
    fortified = sorted(s for s in symbols if s.startswith("__") and s.endswith("_chk")
                       and s != "__stack_chk_fail")
    stack = re.search(r"GNU_STACK(?:\s+\S+){5}\s+(\S+)", segments)
    checks = [
        ("position independent (ELF type DYN)", re.search(r"Type:\s+DYN\b", header)),
        ("read-only relocations (GNU_RELRO)", "GNU_RELRO" in segments),
        ("bound at load time (BIND_NOW)",
         re.search(r"\(FLAGS\)\s.*BIND_NOW|\(FLAGS_1\)\s.*\bNOW\b|\(BIND_NOW\)", dynamic)),
        ("non-executable stack", stack and "E" not in stack.group(1)),
        ("stack protector (__stack_chk_fail)", "__stack_chk_fail" in symbols),
        ("fortified calls (__*_chk)", fortified),
    ]
    failed = [what for what, holds in checks if not holds]
    for what, holds in checks:
        print(f"{'ok  ' if holds else 'FAIL'} {what}")
    print("fortified: " + " ".join(fortified))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
