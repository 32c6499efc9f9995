#!/usr/bin/env bash
# The cross-built ferrovox-render, run under the emulator, writes the same bytes as the native
# one: the demo input through every factory program, in double and in single precision.
# Usage: renderer_matches_native.sh NATIVE_RENDERER CROSS_RENDERER
set -euo pipefail
native=$(realpath "$1")
cross=$(realpath "$2")
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 "$repo_root/tools/demo/make_demo_input.py" "$scratch/demo-input.wav"

# The programs as the renderer lists them: "  N  Name" under "Factory programs".
mapfile -t programs < <("$native" --list-parameters | sed -n '/^Factory programs/,$ s/^ *\([0-9][0-9]*\)  .*/\1/p')
[ "${#programs[@]}" -gt 0 ] || { echo "FAIL: the renderer lists no factory programs"; exit 1; }

jobs=()
for program in "${programs[@]}"; do
  for precision in double float; do
    jobs+=("$program-$precision")
  done
done
render() {  # RENDERER OUTPUT_FOLDER PROGRAM-PRECISION
  "$1" --quiet --program "${3%-*}" --precision "${3#*-}" "$scratch/demo-input.wav" "$2/$3.wav"
}
export -f render
export scratch
mkdir "$scratch/native" "$scratch/cross"
for job in "${jobs[@]}"; do render "$native" "$scratch/native" "$job"; done
# Each emulated render takes one core.
printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -I{} bash -c 'render "$0" "$1" "$2"' "$cross" "$scratch/cross" {}

failed=0
for job in "${jobs[@]}"; do
  if ! cmp -s "$scratch/native/$job.wav" "$scratch/cross/$job.wav"; then
    echo "FAIL: program ${job%-*} in ${job#*-} precision: $(cmp "$scratch/native/$job.wav" "$scratch/cross/$job.wav" || true)"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1
echo "${#jobs[@]} renders (${#programs[@]} programs, double and float) byte for byte the native renderer's"
