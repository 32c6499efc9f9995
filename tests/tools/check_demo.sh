#!/usr/bin/env bash
# The demo the build renders: all three files appear, the WAVs the same length and rate (the
# plot script refuses anything else), the plot a real PNG.
set -euo pipefail
build_dir="$1"
repo_root="$2"

rm -rf "$build_dir/demo"
bash "$repo_root/tools/demo/render_demo.sh" "$build_dir"

for f in demo-input.wav ferrovox-demo.wav ferrovox-demo.png; do
  test -s "$build_dir/demo/$f" || { echo "missing $f"; exit 1; }
done
head -c 8 "$build_dir/demo/ferrovox-demo.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a" || { echo "not a PNG"; exit 1; }
if cmp -s "$build_dir/demo/demo-input.wav" "$build_dir/demo/ferrovox-demo.wav"; then
  echo "output equals input"
  exit 1
fi
