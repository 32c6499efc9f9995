# Shared by the benchmark scripts: where they build, and what they say about the machine.
# Benchmarks are built in a folder of their own, in Release, so a checking build never gets measured.
bench_repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bench_build_dir="${FERROVOX_BENCH_BUILD_DIR:-$bench_repo_root/build-bench}"
bench_jobs="${FERROVOX_JOBS:-2}"

bench_configure() {
  cmake -S "$bench_repo_root" -B "$bench_build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >&2
}

bench_build() {
  cmake --build "$bench_build_dir" -j "$bench_jobs" --target "$@" >&2
}

# One line on the processor and one on how busy the machine is: figures from a shared machine
# mean little without them.
bench_machine_notes() {
  local model cores
  model=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1)
  cores=$(nproc)
  echo "- Machine: ${model:-unknown processor}, $cores cores available, $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(uname -sr)."
  echo "- Load average when the run ended (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)."
}
