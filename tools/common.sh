# Shared by the top-level scripts: where things are built and how.
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${FERROVOX_BUILD_DIR:-$repo_root/build}"
jobs="${FERROVOX_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$repo_root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

configure_and_build() {
  local dir="$1"; shift
  cmake -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$dir" -j "$jobs"
}

# The family library built on its own from shared/, with the small product of its tests
# (tools/test.sh). That product compiles the framework's modules once more, so this build keeps
# to what its tests need: no debug information, light optimisation.
shared_build_dir="${FERROVOX_SHARED_BUILD_DIR:-$repo_root/build-shared}"

configure_and_build_shared() {
  local dir="$1"; shift
  cmake -S "$repo_root/shared" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" "$@"
  cmake --build "$dir" -j "$jobs"
}

# The checking builds (tools/sanitize.sh). The address-and-undefined-behaviour build is clang's,
# with the fuzzer's coverage hooks, so that the libFuzzer targets (tools/fuzz.sh) share its one
# compile of the framework. Both leave out what their tests do not need.
sanitize_build_dir="${FERROVOX_SANITIZE_BUILD_DIR:-$repo_root/build-sanitize}"
tsan_build_dir="${FERROVOX_TSAN_BUILD_DIR:-$repo_root/build-tsan}"

# configure_checking_build DIR SANITIZERS [CMAKE ARGUMENTS...]: -O1 with line tables, for
# reports that name source lines without the cost of full debug information.
configure_checking_build() {
  local dir="$1" sanitizers="$2"; shift 2
  local flags="-O1 -gline-tables-only -DNDEBUG"
  CC=clang CXX=clang++ cmake -S "$repo_root" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
    -DFERROVOX_SANITIZE="$sanitizers" \
    -DFERROVOX_BUILD_BENCHMARKS=OFF -DFERROVOX_BUILD_MANUAL=OFF "$@"
}

configure_sanitize_build() {
  configure_checking_build "$sanitize_build_dir" address,undefined -DFERROVOX_FUZZ=ON -DFERROVOX_BUILD_HOST_TOOLS=OFF "$@"
}

configure_tsan_build() {
  configure_checking_build "$tsan_build_dir" thread "$@"
}

# The Windows release, cross-built with MinGW-w64 (cmake/toolchains/mingw-w64-x86_64.cmake) against
# the libraries tools/windows/build-deps.sh builds once per machine. Its tests run under Wine and
# compare with the Linux build in $build_dir, whose manual the release ships.
windows_build_dir="${FERROVOX_WINDOWS_BUILD_DIR:-$repo_root/build-windows}"

configure_windows_build() {
  local dir="$1"; shift
  local deps
  deps=$(bash "$repo_root/tools/windows/build-deps.sh" | tail -1)
  # What pkg-config found is cached: new libraries need a fresh configuration (ccache keeps the objects).
  local fresh=()
  [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/mingw-deps" 2>/dev/null)" != "$deps" ] && fresh=(--fresh)
  cmake "${fresh[@]}" -S "$repo_root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$repo_root/cmake/toolchains/mingw-w64-x86_64.cmake" -DFERROVOX_MINGW_DEPS="$deps" \
    -DFERROVOX_BUILD_BENCHMARKS=OFF -DFERROVOX_BUILD_MANUAL=OFF \
    -DFERROVOX_LINUX_BUILD_DIR="$build_dir" -DFERROVOX_MANUAL_PDF="$build_dir/docs/manual/Ferrovox.pdf" "$@"
  echo "$deps" >"$dir/mingw-deps"
}
