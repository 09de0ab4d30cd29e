#!/usr/bin/env python3
"""Counts code lines (not blank, not only a comment) in C++ files: python3 scripts/code-lines.py FILE..."""
import re
import sys

total = 0
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    count = sum(1 for line in text.splitlines() if line.strip() and not line.strip().startswith("//"))
    print(f"{count:6d} {path}")
    total += count
print(f"{total:6d} total")
