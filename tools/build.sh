#!/usr/bin/env bash
# The main job: set up the machine, build everything, install the plug-ins for this user and
# render the demo clip through the engine.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo_root/tools/setup.sh"
configure_and_build release
# Per-user: hosts scan ~/.vst3 and ~/.lv2; programs and the manual go under ~/.local.
cmake --install "$build_dir" --prefix "${FERROVOX_INSTALL_PREFIX:-$HOME/.local}"
bash "$repo_root/tools/demo/render_demo.sh" "$build_dir"
