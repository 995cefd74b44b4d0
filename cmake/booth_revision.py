#!/usr/bin/env python3
"""Writes the build revision (the 40-hex commit of the source tree, or 40 zeros outside git) to a
file, touching it only when it changes so that an unchanged revision rebuilds nothing."""
import pathlib
import re
import subprocess
import sys


def main():
    source, output = sys.argv[1], pathlib.Path(sys.argv[2])
    try:
        revision = subprocess.run(["git", "-C", source, "rev-parse", "HEAD"], capture_output=True, text=True,
                                  check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        revision = ""
    if not re.fullmatch(r"[0-9a-f]{40}", revision):
        revision = "0" * 40
    if not output.exists() or output.read_text() != revision:
        output.write_text(revision)


if __name__ == "__main__":
    main()
