#!/usr/bin/env bash
# Every test: set up the machine, build, run the whole suite.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo_root/tools/setup.sh" --tests --arm64

# Tests that need a display start their own virtual one. Everything else must never reach for
# a display that another test's server may own for a moment and then take away.
export DISPLAY=:65000

configure_and_build release
# The style, first: clang-format over product/, shared/, tools/, tests/ and bench/, clang-tidy over
# product/ and shared/ with the compile commands the build exported.
bash "$repo_root/tools/check_style.sh" "$build_dir"
run_tests release

# The Windows release, cross-built, and its tests under Wine, against the Linux build above.
configure_windows_build
cmake --build --preset windows -j "$jobs"
run_tests windows

# The family library on its own, as another product would take it: configured from shared/
# alone, with its own tests against a small product of its own.
preset_source="$repo_root/shared" configure_and_build tests
preset_source="$repo_root/shared" run_tests tests

# The 64-bit ARM cross build, its tests run under qemu-user (label arm64): the engine's, the
# library's lane and denormal tests, the renderer's bytes against the native renderer's, the
# package and the validator on its plug-ins, the package against the native one.
configure_and_build arm64
run_tests arm64

# The sanitizer builds and their tests, then the fuzz targets' seeds and a short fuzzing run.
bash "$repo_root/tools/sanitize.sh"
bash "$repo_root/tools/fuzz.sh"
