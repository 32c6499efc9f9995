#!/usr/bin/env bash
# The fuzz targets of tests/fuzz: build them (clang, sanitizers), replay every committed seed,
# then fuzz each target from a fixed seed. Exits non-zero on any crash; the input that crashed
# is kept under the build folder's fuzz-artifacts/.
#
#   bash tools/fuzz.sh                   seeds, then a fixed number of inputs per target, about
#                                        20 s each: the same inputs on every machine (CI)
#   bash tools/fuzz.sh --long [SECONDS]  seeds, then SECONDS (default 600) per target, keeping
#                                        what it learns in the build folder's fuzz-corpus/
#   FERROVOX_FUZZ_TARGETS="state settings" restricts either to some targets.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The CI run's inputs per target: a count, not a time, so that a finding reproduces anywhere.
declare -A ci_runs=([state]=2000 [settings]=5000 [resources]=400000 [render_arguments]=150000 [render_input]=2000)

seconds=0
long=false
if [ "${1:-}" = "--long" ]; then
  long=true
  seconds="${2:-600}"
fi
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2; }

targets=(${FERROVOX_FUZZ_TARGETS:-state settings resources render_arguments render_input})
seeds="$repo_root/tests/fuzz/corpus"

bash "$repo_root/tools/setup.sh"
export DISPLAY=:65000

# The targets live in the address-and-undefined-behaviour checking build (preset sanitize), sharing
# its compile of the framework.
fuzz_build=$(preset_binary_dir sanitize)
(cd "$repo_root" && cmake --preset sanitize >/dev/null && cmake --build --preset fuzz --target "${targets[@]/#/fuzz_}" -j "$jobs")

artifacts="$fuzz_build/fuzz-artifacts"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
summary=()

# run_target NAME: replays the seeds, then fuzzes. New inputs go to a folder of their own, never
# into the committed seeds.
run_target() {
  local name="$1" binary="$fuzz_build/tests/fuzz/fuzz_$1" log="$scratch/$1.log"
  local work="$scratch/$1-corpus"
  if $long; then work="$fuzz_build/fuzz-corpus/$name"; fi
  mkdir -p "$work"

  echo "== $name: replaying $(ls "$seeds/$name" | wc -l) seeds"
  if ! "$binary" -runs=0 -timeout=60 "$seeds/$name" >"$log" 2>&1; then
    tail -n 40 "$log"
    return 1
  fi

  local limit="-runs=${ci_runs[$name]}" what="${ci_runs[$name]} inputs"
  if $long; then limit="-max_total_time=$seconds" what="$seconds s"; fi
  echo "== $name: fuzzing, $what"
  local start=$SECONDS
  if ! "$binary" -seed=1 "$limit" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$work" "$seeds/$name" >"$log" 2>&1; then
    tail -n 60 "$log"
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  summary+=("$name: $runs executions in $((SECONDS - start)) s, $(ls "$work" | wc -l) new inputs")
}

for t in "${targets[@]}"; do
  if run_target "$t"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    summary+=("$t: FAILED (inputs in $artifacts)")
  fi
done

printf '%s\n' "${summary[@]}"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
