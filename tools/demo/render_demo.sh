#!/usr/bin/env bash
# Renders the demo clip: a synthesised drum-and-bass loop through ferrovox-render with the
# "Smack" program, and a plot of the levels before and after.
# Usage: render_demo.sh BUILD_DIR   (writes BUILD_DIR/demo/)
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(cd "$1" && pwd)
renderer="$build_dir/tools/ferrovox-render/ferrovox-render"
python=/usr/bin/python3
out_dir="$build_dir/demo"

if [ ! -x "$renderer" ]; then
  echo "render_demo.sh: $renderer is missing; build the ferrovox-render target first" >&2
  exit 1
fi

mkdir -p "$out_dir"
dry="$out_dir/demo-input.wav"
wet="$out_dir/ferrovox-demo.wav"
plot="$out_dir/ferrovox-demo.png"

"$python" "$here/make_demo_input.py" "$dry"
# Smack's own make-up gain (+12.4 dB) would push the peaks past full scale on this loop.
"$renderer" --quiet --program 2 --set MakeUp=9 "$dry" "$wet"
"$python" "$here/plot_demo.py" "$dry" "$wet" "$plot" \
  'Program 2 "Smack" (threshold -39.9 dB, attack 10.1 ms, release 0.56 s), make-up set to +9 dB, on a 174 BPM drum-and-bass loop'

echo "Demo input:  $dry"
echo "Demo output: $wet"
echo "Level plot:  $plot"
