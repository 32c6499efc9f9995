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
