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
output=${1:-$repo/docs/images/standalone.png}
app=${2:-${FERROVOX_BUILD_DIR:-$repo/build}/product/Ferrovox_artefacts/Release/Standalone/Ferrovox}
start_timeout=30
settle_timeout=15
quit_timeout=20

work=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "standalone_screenshot: $*" >&2
    if [ -s "$work/app.log" ]; then
        echo "--- Standalone output:" >&2
        cat "$work/app.log" >&2
    fi
    exit 1
}

# A child that has ended stays visible to kill -0 until it is reaped.
running() {
    [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"
}

[ -x "$app" ] || fail "no Standalone at $app (build the Ferrovox_Standalone target first)"
mkdir -p "$(dirname "$output")" || fail "cannot create the folder for $output"

export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME

# -displayfd picks a free display number itself; -noreset keeps the atoms made below.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

"$here/create-window-manager-atoms.sh" || fail "cannot prepare the virtual display"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

# The top-level window titled exactly "Ferrovox".
find_window() {
    xwininfo -root -tree 2>/dev/null | awk '$2 == "\"Ferrovox\":" { print $1; exit }'
}

deadline=$((SECONDS + start_timeout))
window=""
until [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable'; do
    running "$app_pid" || fail "the Standalone ended before showing its window"
    [ "$SECONDS" -lt "$deadline" ] || fail "no Ferrovox window within ${start_timeout} s"
    sleep 0.2
    window=$(find_window)
done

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

kill -INT "$app_pid"
deadline=$((SECONDS + quit_timeout))
while running "$app_pid"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the Standalone still runs ${quit_timeout} s after SIGINT"
    sleep 0.1
done
wait "$app_pid"
status=$?
app_pid=""
case "$status" in
    0 | 130) ;;
    *) fail "the Standalone ended with status $status after SIGINT" ;;
esac

echo "$output: $(identify -format '%wx%h' "$output")"
