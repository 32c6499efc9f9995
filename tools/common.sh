# Shared by the top-level scripts: where things are built and how. Each configuration is a preset
# of CMakePresets.json (release, sanitize, tsan; shared/CMakePresets.json for the family library
# on its own), which names its build folder, its targets, the tests it runs (by CTest label) and
# their environment.
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs="${FERROVOX_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$repo_root"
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
