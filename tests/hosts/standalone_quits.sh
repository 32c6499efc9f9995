#!/usr/bin/env bash
# Starts the Standalone on a virtual X display of its own, waits for its window, sends it a
# signal and checks that it ends in time, by itself, without crashing.
# usage: standalone_quits.sh STANDALONE_PROGRAM TERM|INT
set -u
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/tools/virtual-display/standalone-session.sh"
standalone_session "$0" "$@"

app=$1
signal=$2
start_timeout=30
quit_timeout=20

fail() {
    echo "FAIL: $*"
    echo "--- Standalone output:"
    cat "$work/app.log" 2>/dev/null
    exit 1
}

start_standalone "$app"
started=$SECONDS
wait_for_window "$start_timeout"
echo "window shown after about $((SECONDS - started)) s"

# Let it finish opening its audio device before it is told to quit.
sleep 1
running "$app_pid" || fail "the Standalone ended by itself after showing its window"

signal_standalone "$signal" "$quit_timeout"
signal_number=$(kill -l "$signal")
case "$exit_status" in
    0) echo "quit cleanly on SIG$signal (status 0)" ;;
    $((128 + signal_number))) echo "ended by SIG$signal's default action (status $exit_status)" ;;
    *) fail "ended with status $exit_status after SIG$signal (a crash?)" ;;
esac

if grep -E -q "BadAtom|X Error|Segmentation|terminate called|Assertion" "$work/app.log"; then
    fail "errors in the Standalone's output"
fi
echo "PASS"
