#!/bin/sh
# Runs a command on a virtual display of its own that has the atoms a window manager would make.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
exec "$repo/tests/editor/run-on-virtual-display.sh" \
    sh -c '"$0" && exec "$@"' "$repo/tools/screenshots/create-window-manager-atoms.sh" "$@"
