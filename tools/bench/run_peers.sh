#!/usr/bin/env bash
# Installs the peers if needed, builds our LV2 and peers_benchmark, runs it, and writes the table
# to docs/perf/peers.md and a chart to docs/perf/peers.png.
#     tools/bench/run_peers.sh [peers_benchmark options, e.g. --seconds 10 --repeat 5]
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$bench_repo_root/tools/bench/setup_peers.sh"
bench_configure -DFERROVOX_BUILD_PEER_BENCHMARK=ON
bench_build peers_benchmark

out_dir="$bench_repo_root/docs/perf"
mkdir -p "$out_dir"
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
table=$("$bench_build_dir/bench/peers/peers_benchmark" --csv "$csv" "$@")
/usr/bin/python3 "$bench_repo_root/tools/bench/plot_peers.py" "$csv" "$out_dir/peers.png"

{
  echo "# Ferrovox beside other LV2 compressors and limiters"
  echo
  echo "Measured $(date -u +%Y-%m-%d) by \`tools/bench/run_peers.sh\` (chart: \`docs/perf/peers.png\`)."
  echo
  bench_machine_notes
  echo "- Packages: $(dpkg-query -W -f='${Package} ${Version}, ' lsp-plugins-lv2 calf-plugins x42-plugins zam-plugins | sed 's/, $//')."
  echo
  echo "$table"
  echo
  cat <<'TEXT'
Every plug-in is loaded through lilv, as a host loads it, and gets the same stereo programme:
two tones with a little noise, loud (0.7) and quiet (0.1) by turns every 250 ms. Each is set so
that it compresses or limits, and where it can oversample it does so at its highest factor. The
last column shows the compression: how many dB closer the loud and the quiet passages came.
ZamTube is a tube amplifier model, not a compressor: it is here as the other tube model Debian
ships; being mono, it runs as two instances. The time is the CPU time of the plug-in's run calls
alone, on one thread; the real-time factor is seconds of audio per second of CPU.
TEXT
} >"$out_dir/peers.md"
cat "$out_dir/peers.md"
