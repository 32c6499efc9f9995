#!/usr/bin/env bash
# The LV2 in a real-time host: jalv on a JACK server with the dummy driver, processing for a few
# seconds while its bypass port and the threshold are automated from the console.
# Usage: jalv_on_dummy_jack.sh LV2_BUNDLE_PARENT_DIR
set -euo pipefail
bundles="$1"
uri="https://www.quillmore.com/plugins/ferrovox"

scratch=$(mktemp -d)
server="ferrovox-test-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 LV2_PATH="$bundles"
jack_pid=""
cleanup() {
  exec 7>&- 2>/dev/null || true
  if [ -n "$jack_pid" ] && kill -0 "$jack_pid" 2>/dev/null; then
    kill -TERM "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- jalv:"; cat "$scratch/jalv.log" 2>/dev/null || true; echo "--- jackd:"; cat "$scratch/jackd.log" 2>/dev/null || true; exit 1; }

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
jack_pid=$!
sleep 2
kill -0 "$jack_pid" 2>/dev/null || fail "the JACK server did not start"

mkfifo "$scratch/commands"
timeout 60 jalv -p -n ferrovox-test "$uri" < "$scratch/commands" > "$scratch/jalv.log" 2>&1 &
jalv_pid=$!
exec 7>"$scratch/commands"

sleep 2
for step in 1 2 3 4 5 6 7 8; do
  kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped while processing"
  echo "set enabled $(( step % 2 ))" >&7
  echo "set ferrovox_Thresh 0.$step" >&7
  sleep 0.5
done
echo "controls" >&7
exec 7>&-

status=0
wait "$jalv_pid" || status=$?
[ "$status" = 0 ] || fail "jalv ended with status $status"
kill -0 "$jack_pid" 2>/dev/null || fail "the JACK server died under the plug-in"
grep -q "Plugin: *$uri" "$scratch/jalv.log" || fail "jalv did not load $uri"
grep -q "enabled = 0" "$scratch/jalv.log" || fail "the bypass port was never set"
grep -q "ferrovox_Thresh" "$scratch/jalv.log" || fail "jalv does not list the threshold"
echo "jalv ran the plug-in on a dummy JACK server with automation and stopped cleanly"
