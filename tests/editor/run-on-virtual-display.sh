#!/bin/sh
# Runs a command on a virtual display of its own. The server picks a free display number
# itself (-displayfd), so test programs started in parallel never race for one.
set -eu

work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
mkfifo "$work/display"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!

if ! read -r number <"$work/display"; then
    echo "the virtual display did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi

DISPLAY=":$number" "$@"
