#!/usr/bin/env bash
# Every test: set up the machine, build, run the whole suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo_root/tools/setup.sh"
configure_and_build "$build_dir"
cd "$build_dir"
ctest --output-on-failure --timeout 900 -j "$jobs"
