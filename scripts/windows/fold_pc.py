"""Folds a pkg-config file's private link lines into its public ones.

A static archive needs what its library needs, so with these folded a plain
`pkg-config --libs` query links the Windows program. Rewrites the file named
on the command line in place.
"""
import re
import sys

path = sys.argv[1]
lines = open(path).read().splitlines()
fields = {}
for line in lines:
    m = re.match(r"(Libs|Requires)(\.private)?:\s*(.*)", line)
    if m:
        fields.setdefault(m.group(1), []).append(m.group(3))
out = []
for line in lines:
    m = re.match(r"(Libs|Requires)(\.private)?:", line)
    if not m:
        out.append(line)
    elif not m.group(2):
        out.append(f"{m.group(1)}: " + " ".join(v for v in fields[m.group(1)] if v))
for key in ("Libs", "Requires"):
    if key in fields and not any(l.startswith(key + ":") for l in out):
        out.append(f"{key}: " + " ".join(v for v in fields[key] if v))
open(path, "w").write("\n".join(out) + "\n")
