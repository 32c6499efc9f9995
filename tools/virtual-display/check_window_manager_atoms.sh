#!/bin/bash
# Compares WindowManagerAtoms.inc with what the framework looks up without creating, in its X11
# window code: a new framework version that asks for another atom, or stops asking for one, shows.
# usage: check_window_manager_atoms.sh JUCE_MODULES_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
source_file="$1/juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp"
[ -f "$source_file" ] || { echo "no $source_file" >&2; exit 1; }

# Legacy hints the list leaves out on purpose (WindowManagerAtoms.inc says why).
legacy="_WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE"

looked_up=$(grep -E '(getIfExists|addAtomIfExists) \(' "$source_file" | grep -oE '"[A-Za-z0-9_]+"' \
    | tr -d '"' | sort -u)
for atom in $legacy; do
    looked_up=$(printf '%s\n' "$looked_up" | grep -vx "$atom")
done
listed=$(sed -n 's/^"\([A-Za-z0-9_]*\)",$/\1/p' "$here/WindowManagerAtoms.inc" | sort)

if [ "$looked_up" != "$listed" ]; then
    echo "FAIL: WindowManagerAtoms.inc differs from the framework's lookups (< framework, > list):"
    diff <(printf '%s\n' "$looked_up") <(printf '%s\n' "$listed") || true
    exit 1
fi
echo "the $(printf '%s\n' "$listed" | wc -l) listed atoms are the ones the framework looks up"
