#!/usr/bin/python3
"""Holds every C++ file of the library to the library: each quoted include names a file inside it,
as "shared/..." or beside the including file, or a header the build generates; no include reaches
a file of the folder that holds the library (a product's checkout, whose code the library must
never depend on).

Usage: check_includes.py [LIBRARY_DIR]   (default: the folder above this script's)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
# The headers the build writes: the resource tables (cmake/QuillResources.cmake).
GENERATED = {"CommonBinaryData.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def sources(root):
    for folder, subfolders, files in os.walk(root):
        # Build folders and hidden ones hold no sources of the library.
        subfolders[:] = sorted(d for d in subfolders
                               if not d.startswith(".") and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def inside(path, root):
    return os.path.commonpath([path, root]) == root


def fault(root, path, quote, name):
    """What is wrong with `#include QUOTE NAME QUOTE` in PATH, or None."""
    beside = os.path.dirname(root)
    if os.path.exists(os.path.join(beside, name)) and not inside(os.path.realpath(os.path.join(beside, name)), root):
        return "reaches outside the library"
    if quote == "<":
        return None
    if name.startswith("shared/"):
        target = os.path.realpath(os.path.join(root, name[len("shared/"):]))
    else:
        target = os.path.realpath(os.path.join(os.path.dirname(path), name))
    if inside(target, root) and os.path.isfile(target):
        return None
    if "/" not in name and name in GENERATED:
        return None
    return 'names no file of the library (include it as "shared/..." or from beside the file)'


def main(argv):
    if len(argv) > 2:
        sys.stderr.write(__doc__)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.realpath(argv[1] if len(argv) == 2 else os.path.join(here, ".."))
    faults = []
    count = 0
    for path in sources(root):
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                count += 1
                problem = fault(root, path, *match.groups())
                if problem:
                    faults.append("%s:%d: %s %s" % (os.path.relpath(path, root), number, match.group(2), problem))
    for line in faults:
        print(line)
    if faults:
        print("check_includes: %d of %d includes leave the library" % (len(faults), count))
        return 1
    print("check_includes: all %d includes stay inside the library" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
