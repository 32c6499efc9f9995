#!/usr/bin/env bash
# Takes a picture of the Standalone's window as it opens: on a virtual X display of its own, with
# a fresh home folder so no saved audio settings change what it shows.
# usage: standalone_screenshot.sh [OUTPUT_PNG [STANDALONE_PROGRAM]]
#   OUTPUT_PNG          default: docs/images/standalone.png in the repository
#   STANDALONE_PROGRAM  default: the one in $FERROVOX_BUILD_DIR (or build/)
# Needs Xvfb, x11-utils (xprop, xwininfo, xlsatoms) and imagemagick (import, compare).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/tools/virtual-display/standalone-session.sh"
standalone_session "${BASH_SOURCE[0]}" "$@"

output=${1:-$repo/docs/images/standalone.png}
app=${2:-${FERROVOX_BUILD_DIR:-$repo/build}/product/Ferrovox_artefacts/Release/Standalone/Ferrovox}
start_timeout=30
settle_timeout=15
quit_timeout=20

fail() {
    echo "standalone_screenshot: $*" >&2
    if [ -s "$work/app.log" ]; then
        echo "--- Standalone output:" >&2
        cat "$work/app.log" >&2
    fi
    exit 1
}

[ -x "$app" ] || fail "no Standalone at $app (build the Ferrovox_Standalone target first)"
mkdir -p "$(dirname "$output")" || fail "cannot create the folder for $output"

start_standalone "$app"
wait_for_window "$start_timeout"

# Painted and settled: two pictures half a second apart are the same.
capture() {
    import -window "$window" "$1" 2>>"$work/import.log"
}
deadline=$((SECONDS + settle_timeout))
sleep 1
capture "$work/a.png" || fail "cannot capture window $window: $(cat "$work/import.log")"
while :; do
    sleep 0.5
    capture "$work/b.png" || fail "cannot capture window $window: $(cat "$work/import.log")"
    differing=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)
    [ "$differing" = 0 ] && break
    [ "$SECONDS" -lt "$deadline" ] || fail "the window still changes after ${settle_timeout} s"
    mv "$work/b.png" "$work/a.png"
done
running "$app_pid" || fail "the Standalone ended while being captured"

# Nothing but the picture itself in the file, so an unchanged window gives an unchanged file.
convert "$work/b.png" -strip "PNG24:$output" || fail "cannot write $output"

signal_standalone INT "$quit_timeout"
case "$exit_status" in
    0 | 130) ;;
    *) fail "the Standalone ended with status $exit_status after SIGINT" ;;
esac

echo "$output: $(identify -format '%wx%h' "$output")"
