#!/usr/bin/env bash
# Starts the Standalone on a virtual X display of its own, waits for its window, sends it a
# signal and checks that it ends in time, by itself, without crashing.
# usage: standalone_quits.sh STANDALONE_PROGRAM TERM|INT
set -u

app=$1
signal=$2
start_timeout=30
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
    echo "FAIL: $*"
    echo "--- Standalone output:"
    cat "$work/app.log" 2>/dev/null
    exit 1
}

# A child that has ended stays visible to kill -0 until it is reaped.
running() {
    [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"
}

# The Standalone keeps its audio settings in the home folder: a fresh one for every run.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME

# -displayfd picks a free display number itself, so parallel tests cannot collide the way
# xvfb-run -a can; -noreset keeps the atoms made below once their client has left.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

# With no window manager, the atoms the framework looks up without creating them must be made
# first, or using one can end the program with an X BadAtom error.
repo=$(cd "$(dirname "$0")/../.." && pwd)
"$repo/tools/screenshots/create-window-manager-atoms.sh" || fail "cannot prepare the virtual display"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

# Started means its window is on the display.
deadline=$((SECONDS + start_timeout))
until xwininfo -root -tree 2>/dev/null | grep -q '"Ferrovox"'; do
    if ! running "$app_pid"; then
        wait "$app_pid"
        status=$?
        app_pid=""
        fail "the Standalone ended with status $status before showing its window"
    fi
    [ "$SECONDS" -lt "$deadline" ] || fail "no Ferrovox window within ${start_timeout} s"
    sleep 0.2
done
echo "window shown after about $((SECONDS + start_timeout - deadline)) s"

# Let it finish opening its audio device before it is told to quit.
sleep 1
running "$app_pid" || fail "the Standalone ended by itself after showing its window"

kill -s "$signal" "$app_pid"
timed_out=no
deadline=$((SECONDS + quit_timeout))
while running "$app_pid"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
        timed_out=yes
        kill -KILL "$app_pid"
        break
    fi
    sleep 0.1
done
wait "$app_pid"
status=$?
app_pid=""
[ "$timed_out" = no ] || fail "still running ${quit_timeout} s after SIG$signal"

signal_number=$(kill -l "$signal")
case "$status" in
    0) echo "quit cleanly on SIG$signal (status 0)" ;;
    $((128 + signal_number))) echo "ended by SIG$signal's default action (status $status)" ;;
    *) fail "ended with status $status after SIG$signal (a crash?)" ;;
esac

if grep -E -q "BadAtom|X Error|Segmentation|terminate called|Assertion" "$work/app.log"; then
    fail "errors in the Standalone's output"
fi
echo "PASS"
