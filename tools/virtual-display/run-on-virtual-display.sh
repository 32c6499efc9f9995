#!/bin/sh
# Runs a command on a virtual X display of its own (Xvfb), which ends with the command. The
# server picks a free display number itself (-displayfd), so programs started in parallel never
# race for one; -noreset keeps the atoms made below once their client has left.
# usage: run-on-virtual-display.sh [--window-manager-atoms] [--screen WxHxDEPTH] COMMAND [ARGUMENTS...]
#   --window-manager-atoms  first create the atoms a window manager would have made, which the
#                           framework looks up without creating (create-window-manager-atoms.sh)
#   --screen                the screen's size and depth (default 1920x1080x24)
# The command finds its display in DISPLAY, and the same in FERROVOX_VIRTUAL_DISPLAY.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

atoms=no
screen=1920x1080x24
while [ $# -gt 0 ]; do
    case "$1" in
        --window-manager-atoms) atoms=yes; shift ;;
        --screen) screen=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: run-on-virtual-display.sh [--window-manager-atoms] [--screen WxHxDEPTH] COMMAND [ARGUMENTS...]" >&2; exit 2; }

work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
mkfifo "$work/display"

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!

if ! read -r number <"$work/display"; then
    echo "the virtual display did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
DISPLAY=":$number"
FERROVOX_VIRTUAL_DISPLAY=$DISPLAY
export DISPLAY FERROVOX_VIRTUAL_DISPLAY

if [ "$atoms" = yes ] && ! "$here/create-window-manager-atoms.sh"; then
    echo "cannot prepare the virtual display" >&2
    exit 1
fi

"$@"
