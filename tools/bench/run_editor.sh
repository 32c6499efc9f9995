#!/usr/bin/env bash
# Builds editor_benchmark, runs it on a virtual display of its own and writes docs/perf/editor.md.
#     tools/bench/run_editor.sh [editor_benchmark options, e.g. --seconds 10 --repeat 3]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bench_configure
bench_build editor_benchmark

out="$bench_repo_root/docs/perf/editor.md"
mkdir -p "$(dirname "$out")"
# The offscreen section comes from editor_offscreen_benchmark, run on its own: keep it.
offscreen=""
[ -f "$out" ] && offscreen=$(sed -n '/^## Offscreen, per meter tick/,$p' "$out")
table=$("$bench_repo_root/tools/virtual-display/run-on-virtual-display.sh" "$bench_build_dir/bench/editor/editor_benchmark" "$@")

{
  echo "# Editor cost"
  echo
  echo "Measured $(date -u +%Y-%m-%d) by \`tools/bench/run_editor.sh\`."
  echo
  bench_machine_notes
  echo
  echo "$table"
  echo
  cat <<'TEXT'
How it is measured: the editor is opened in a real window on a virtual X display (Xvfb), the
way a host shows it, while a thread paced like a 48 kHz device with 512-sample blocks runs the
processor, in double precision, on what the scene plays. After 1.5 s of warm-up (the first full
paint, the needle settling) the program runs the framework's message loop, sleeping in poll()
between events as a host's loop does, for the scene's wall-clock time. The editor's CPU is the
time the scheduler gave every thread of the process except the audio thread
(/proc/self/task/*/schedstat), divided by the wall-clock time: 1 % is 10 ms of one core per
second. The X server's CPU is counted the same way. A transparent component laid over the whole
editor is painted with every region the window redraws, which gives the redraws per second and
the pixels they cover.

The empty window is the floor: the framework's Linux window runs a timer at the display's
refresh rate (Xvfb reports none, so the framework's fallback of 100 per second), whether
anything changes or not. The editor redraws only what changes: the VU needle when the frame it
shows changes on a 41 ms meter tick, a knob, lever or lamp when its frame changes.
TEXT
  if [ -n "$offscreen" ]; then
    echo
    echo "$offscreen"
  fi
} >"$out"
cat "$out"
