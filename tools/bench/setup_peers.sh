#!/usr/bin/env bash
# Installs the LV2 compressors and limiters that peers_benchmark compares ours with. Only for that
# benchmark: nothing in the build or the tests needs them.
set -euo pipefail

packages=(lsp-plugins-lv2 calf-plugins x42-plugins zam-plugins)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
