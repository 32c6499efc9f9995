#!/usr/bin/env bash
# The Standalone in real time: on a JACK server with the dummy driver, on a virtual display of
# its own, running for a few seconds as a JACK client, then told to quit.
# Usage: standalone_on_dummy_jack.sh STANDALONE_PROGRAM   (run through tools/virtual-display/run-on-virtual-display.sh --window-manager-atoms)
set -euo pipefail
app="$1"

scratch=$(mktemp -d)
server="ferrovox-standalone-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
export HOME="$scratch/home"
unset XDG_CONFIG_HOME
jack_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null || true
  [ -n "$jack_pid" ] && kill -TERM "$jack_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- Standalone:"; cat "$scratch/app.log" 2>/dev/null || true; exit 1; }

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 > "$scratch/jackd.log" 2>&1 &
jack_pid=$!
timeout 10 jack_wait -w > /dev/null || fail "the JACK server did not start"

# The Standalone keeps its audio device in its settings: point it at JACK's system ports.
mkdir -p "$HOME/.config"
cat > "$HOME/.config/Ferrovox.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML

"$app" > "$scratch/app.log" 2>&1 &
app_pid=$!

# It shows up as a JACK client with ports once its audio device runs.
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q "^Ferrovox:" && break
  kill -0 "$app_pid" 2>/dev/null || fail "the Standalone ended early"
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -q "^Ferrovox:" || fail "the Standalone never became a JACK client: $(jack_lsp 2>&1 | tr '\n' ' ')"

sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "the Standalone ended while processing"
kill -0 "$jack_pid" 2>/dev/null || fail "the JACK server died under the Standalone"

kill -INT "$app_pid"
status=0
timeout 20 tail --pid="$app_pid" -f /dev/null || fail "the Standalone did not quit within 20 s"
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || [ "$status" = 130 ] || fail "the Standalone ended with status $status"
echo "the Standalone ran as a JACK client on a dummy server and quit cleanly"
