#!/usr/bin/env bash
# The engine against an earlier one, as the idle path's rounds were measured: engine_benchmark
# built from one benchmark source (this tree's bench/EngineBenchmark.cpp) against each engine,
# the two programs run in turn for many rounds, and the best and the median of each figure.
#     tools/bench/compare_engine.sh BASE_REVISION [ROUNDS] [BENCHMARK_FILTER]
# BASE_REVISION is any git revision; this working tree is the other engine. The default filter
# is music (double and float) at every rate and silent blocks 150 s and 1200 s after the music.
set -euo pipefail
source "$(dirname "$0")/common.sh"

base=${1:?usage: compare_engine.sh BASE_REVISION [ROUNDS] [BENCHMARK_FILTER]}
rounds=${2:-11}
filter=${3:-'processEngine|silentBlocksAfterMusic<true>/silent_for_s:(150|1200)/'}
work="${FERROVOX_COMPARE_DIR:-$bench_repo_root/build-compare}"

# The earlier engine, with this tree's benchmark source in place of its own.
rm -rf "$work/base-src" "$work/results"
mkdir -p "$work/base-src" "$work/results"
git -C "$bench_repo_root" archive "$base" | tar -x -C "$work/base-src"
cp "$bench_repo_root/bench/EngineBenchmark.cpp" "$work/base-src/bench/EngineBenchmark.cpp"
CCACHE_BASEDIR="$work/base-src" cmake -S "$work/base-src" -B "$work/base-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DFERROVOX_BUILD_TESTS=OFF -DFERROVOX_BUILD_HOST_TOOLS=OFF -DFERROVOX_BUILD_MANUAL=OFF >&2
CCACHE_BASEDIR="$work/base-src" cmake --build "$work/base-build" -j "$bench_jobs" --target engine_benchmark >&2

bench_configure
bench_build engine_benchmark

programs=("base:$work/base-build/bench/engine_benchmark" "new:$bench_build_dir/bench/engine_benchmark")
for ((round = 1; round <= rounds; ++round)); do
  for entry in "${programs[@]}"; do
    name=${entry%%:*}
    "${entry#*:}" --benchmark_filter="$filter" --benchmark_format=json >"$work/results/$name-$round.json"
  done
  echo "round $round of $rounds done" >&2
done

echo "Engine $(git -C "$bench_repo_root" rev-parse --short "$base") against this tree, $rounds rounds in turn, $(date -u +%Y-%m-%d)."
bench_machine_notes
echo
python3 - "$work/results" <<'PY'
import glob, json, os, statistics, sys

times, parts = {}, {}
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    which = os.path.basename(path).split("-")[0]
    for b in json.load(open(path))["benchmarks"]:
        times.setdefault(b["name"], {}).setdefault(which, []).append(b["cpu_time"])
        parts.setdefault(b["name"], {}).setdefault(which, set()).add(b.get("idle_parts"))

print("µs of CPU per stereo block of 512 samples; best and median of the rounds.\n")
print("| benchmark | base best | new best | new / base | base median | new median | new / base | idle parts alike |")
print("| --- | --- | --- | --- | --- | --- | --- | --- |")
for name, t in times.items():
    b, n = t["base"], t["new"]
    best = (min(b), min(n))
    median = (statistics.median(b), statistics.median(n))
    alike = "yes" if parts[name]["base"] == parts[name]["new"] else "NO"
    short = name.replace("/iterations:1000", "")
    print(f"| {short} | {best[0]:.2f} | {best[1]:.2f} | {100 * best[1] / best[0]:.1f} % "
          f"| {median[0]:.2f} | {median[1]:.2f} | {100 * median[1] / median[0]:.1f} % | {alike} |")
PY
