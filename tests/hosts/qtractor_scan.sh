#!/usr/bin/env bash
# Qtractor's own out-of-process plug-in scanner (Debian's qtractor, built with CLAP) run on our
# CLAP, as Qtractor runs it when it looks for plug-ins: it reads "CLAP:PATH" on its standard input
# and answers one line per plug-in, fields parted by '|':
#   CLAP|name|audio ins:outs|MIDI ins:outs|control ins:outs|features|path|index|unique ID
# Usage: qtractor_scan.sh QTRACTOR_PLUGIN_SCAN CLAP_FILE
set -euo pipefail
scanner="$1"
clap=$(realpath "$2")

fail() { echo "FAIL: $*"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# Headless: a display that cannot exist, as the other host tests run without a window.
line=$(echo "CLAP:$clap" | HOME="$home" DISPLAY=:65000 timeout 120 "$scanner" 2>"$home/scan.log") \
  || { cat "$home/scan.log"; fail "the scanner failed"; }
echo "$line"
[ "$(wc -l <<<"$line")" = 1 ] || fail "expected one line, got: $line"

IFS='|' read -r type name audio midi controls features path index id <<<"$line"
[ "$type" = CLAP ] || fail "type '$type'"
[ "$name" = Ferrovox ] || fail "name '$name'"
[ "$audio" = 2:2 ] || fail "audio '$audio', expected two in, two out"
[ "$midi" = 0:0 ] || fail "MIDI '$midi'"
# The thirteen controls and the host's bypass switch in, the Gain Reduction meter out.
[ "$controls" = 14:1 ] || fail "controls '$controls', expected 14 in and the meter out"
for feature in GUI EXT; do
  [[ ",$features," == *",$feature,"* ]] || fail "features '$features' lack $feature"
done
[ "$path" = "$clap" ] || fail "path '$path'"
echo "Qtractor's scanner lists the CLAP"
