# Shared by the top-level scripts: where things are built and how. Each configuration is a preset
# of CMakePresets.json (release, sanitize with fuzz, tsan; shared/CMakePresets.json for the family
# library on its own), which names its build folder, its targets, the tests it runs (by CTest
# label) and their environment.
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs="${FERROVOX_JOBS:-$(nproc)}"

# One cache for every build folder and clone: paths below the checkout hashed relative to the
# working folder, and the working folder itself not hashed, which ccache otherwise does for every
# compile with debug information. The CMake builds set the same for themselves
# (shared/cmake/QuillDefaults.cmake); these reach whatever else the scripts compile.
export CCACHE_BASEDIR="$repo_root"
export CCACHE_NOHASHDIR=true
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

# preset_binary_dir PRESET [SOURCE_DIR]: the build folder a configure preset names.
preset_binary_dir() {
  python3 - "${2:-$repo_root}" "$1" <<'EOF'
import json, os, sys
source, name = sys.argv[1], sys.argv[2]
presets = {p["name"]: p for p in json.load(open(os.path.join(source, "CMakePresets.json")))["configurePresets"]}
preset = presets[name]
while "binaryDir" not in preset:
    preset = presets[preset["inherits"]]
print(os.path.normpath(preset["binaryDir"].replace("${sourceDir}", source)))
EOF
}

build_dir=$(preset_binary_dir release)

# configure_and_build PRESET [CMAKE ARGUMENTS...]: configures with the configure preset and builds
# what the build preset of that name builds; preset_source names another folder of presets
# (shared/).
configure_and_build() {
  local preset="$1"; shift
  (
    cd "${preset_source:-$repo_root}"
    cmake --preset "$preset" "$@"
    cmake --build --preset "$preset" -j "$jobs"
  )
}

# run_tests PRESET [CTEST ARGUMENTS...]: the tests the test preset selects.
run_tests() {
  local preset="$1"; shift
  (cd "${preset_source:-$repo_root}" && ctest --preset "$preset" -j "$jobs" "$@")
}

# The Windows release, cross-built with MinGW-w64 (preset windows) against the libraries
# tools/windows/build-deps.sh builds once per machine. Its tests run under Wine and compare with
# the Linux build in $build_dir, whose manual the release ships.
windows_build_dir=$(preset_binary_dir windows)

# configure_windows_build [CMAKE ARGUMENTS...]: the libraries first, then the preset.
configure_windows_build() {
  local deps
  deps=$(bash "$repo_root/tools/windows/build-deps.sh" | tail -1)
  # What pkg-config found is cached: new libraries need a fresh configuration (ccache keeps the objects).
  local fresh=()
  [ -f "$windows_build_dir/CMakeCache.txt" ] && [ "$(cat "$windows_build_dir/mingw-deps" 2>/dev/null)" != "$deps" ] && fresh=(--fresh)
  (cd "$repo_root" && cmake --preset windows "${fresh[@]}" -DFERROVOX_MINGW_DEPS="$deps" "$@")
  echo "$deps" >"$windows_build_dir/mingw-deps"
}
