#!/usr/bin/env bash
# Ferrovox.exe under Wine opens its window on a virtual display and draws the panel as the Linux
# editor draws it (the editor tests' reference picture), by the editor tests' measure of "the same".
# usage: standalone_picture.sh FERROVOX_EXE WINE_RUN REFERENCE_PNG
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
# The session gives the program a fresh home: Wine's prefix stays where it is.
export FERROVOX_WINEPREFIX="${FERROVOX_WINEPREFIX:-$HOME/.cache/ferrovox/wine64-prefix}"
source "$repo/tools/virtual-display/standalone-session.sh"
standalone_session "${BASH_SOURCE[0]}" "$@"

app=$(realpath "$1")
wine_run=$(realpath "$2")
reference=$(realpath "$3")
# Wine's first start in a new prefix takes longer than a window may.
start_timeout=60
settle_timeout=20

fail() {
    echo "standalone_picture: $*" >&2
    [ -s "$work/app.log" ] && { echo "--- Standalone output:" >&2; cat "$work/app.log" >&2; }
    exit 1
}

"$wine_run" --version >/dev/null || fail "Wine does not run"
printf '#!/bin/sh\nexec "%s" "%s"\n' "$wine_run" "$app" >"$work/ferrovox"
chmod +x "$work/ferrovox"
start_standalone "$work/ferrovox"
wait_for_window "$start_timeout"

# Painted and settled: two pictures half a second apart are the same.
capture() { import -window "$window" "$1" 2>>"$work/import.log"; }
deadline=$((SECONDS + settle_timeout))
sleep 1
capture "$work/a.png" || fail "cannot capture window $window: $(cat "$work/import.log")"
while :; do
    sleep 0.5
    capture "$work/b.png" || fail "cannot capture window $window"
    [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "the window still changes after ${settle_timeout} s"
    mv "$work/b.png" "$work/a.png"
done
echo "window: $(identify -format '%wx%h' "$work/b.png")"
[ -n "${FERROVOX_KEEP_PICTURE:-}" ] && cp "$work/b.png" "$FERROVOX_KEEP_PICTURE"

/usr/bin/python3 "$here/compare_panel.py" "$work/b.png" "$reference"
status=$?
signal_standalone TERM 20
exit $status
