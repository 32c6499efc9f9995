#!/bin/sh
# Creates, on the display in $DISPLAY, the atoms a window manager would have made (the list and
# why: WindowManagerAtoms.inc beside this script). Setting and removing a root property creates an
# atom and leaves nothing else behind; the server must run with -noreset to keep them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

atoms=$(sed -n 's/^"\([A-Za-z0-9_]*\)",$/\1/p' "$here/WindowManagerAtoms.inc")
[ -n "$atoms" ] || { echo "no atoms listed in $here/WindowManagerAtoms.inc" >&2; exit 1; }
for atom in $atoms; do
    if ! { xprop -root -f "$atom" 8s -set "$atom" x && xprop -root -remove "$atom" \
        && xlsatoms -name "$atom" | grep -q "$atom"; }; then
        echo "cannot create the atom $atom on $DISPLAY" >&2
        exit 1
    fi
done
