#!/usr/bin/env bash
# The main job: set up the machine, build everything, install the plug-ins for this user and
# render the demo clip through the engine.
# usage: build.sh [--windows | --arm64]
#   --windows then also makes the Windows release in build-windows/ (Ferrovox-<version>-win64.exe
#             and .zip; README.md, "Windows")
#   --arm64   the 64-bit ARM Linux release instead, cross-built into build-arm64/ (preset arm64):
#             the plug-ins, the programs and ferrovox_<version>_arm64.deb; nothing is installed
#             here. Its manual is the native build's, which is made first.
set -euo pipefail
source "$(dirname "$0")/common.sh"

case "${1:-}" in
  "" | --windows) ;;
  --arm64)
    bash "$repo_root/tools/setup.sh" --arm64
    (cd "$repo_root" && cmake --preset release && cmake --build "$build_dir" --target manual -j "$jobs")
    configure_and_build arm64
    arm64_dir=$(preset_binary_dir arm64)
    (cd "$arm64_dir" && cpack -G DEB -B "$arm64_dir" > "$arm64_dir/cpack.log") || { cat "$arm64_dir/cpack.log"; exit 1; }
    rm -rf "$arm64_dir/_CPack_Packages"
    echo "Package: $(ls "$arm64_dir"/ferrovox_*_arm64.deb)"
    exit 0
    ;;
  *) echo "usage: $0 [--windows | --arm64]" >&2; exit 2 ;;
esac

bash "$repo_root/tools/setup.sh"
configure_and_build release
if [ "${1:-}" = --windows ]; then
  configure_windows_build
  cmake --build "$windows_build_dir" -j "$jobs" --target windows_release
fi
# Per-user: hosts scan ~/.vst3 and ~/.lv2; programs and the manual go under ~/.local.
cmake --install "$build_dir" --prefix "${FERROVOX_INSTALL_PREFIX:-$HOME/.local}"
bash "$repo_root/tools/demo/render_demo.sh" "$build_dir"
