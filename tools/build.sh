#!/usr/bin/env bash
# The main job: set up the machine, build everything, install the plug-ins for this user and
# render the demo clip through the engine.
# usage: build.sh [--windows]   --windows then also makes the Windows release in build-windows/
#                               (Ferrovox-<version>-win64.exe and .zip; README.md, "Windows")
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo_root/tools/setup.sh"
configure_and_build release
if [ "${1:-}" = --windows ]; then
  configure_windows_build "$windows_build_dir"
  cmake --build "$windows_build_dir" -j "$jobs" --target windows_release
fi
# Per-user: hosts scan ~/.vst3 and ~/.lv2; programs and the manual go under ~/.local.
cmake --install "$build_dir" --prefix "${FERROVOX_INSTALL_PREFIX:-$HOME/.local}"
bash "$repo_root/tools/demo/render_demo.sh" "$build_dir"
