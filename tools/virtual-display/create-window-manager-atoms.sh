#!/bin/sh
# Creates, on the display in $DISPLAY, the atoms a window manager would have made. The framework
# only looks them up, and on a bare virtual display a window property set with a missing atom is
# an X BadAtom error that ends the program. Setting and removing a root property creates an atom
# and leaves nothing else behind; the server must run with -noreset to keep them.
set -eu

for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE \
    _NET_WM_PING _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO \
    _NET_WM_STATE _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _NET_WORKAREA \
    _NET_WM_ALLOWED_ACTIONS _NET_WM_ACTION_MOVE _NET_WM_ACTION_RESIZE _NET_WM_ACTION_FULLSCREEN \
    _NET_WM_ACTION_MINIMIZE _NET_WM_ACTION_CLOSE _MOTIF_WM_HINTS; do
    if ! { xprop -root -f "$atom" 8s -set "$atom" x && xprop -root -remove "$atom" \
        && xlsatoms -name "$atom" | grep -q "$atom"; }; then
        echo "cannot create the atom $atom on $DISPLAY" >&2
        exit 1
    fi
done
