#!/usr/bin/env bash
# The checking builds, run after the main suite: the engine, processor, editor and real-time
# tests under AddressSanitizer with UndefinedBehaviorSanitizer (preset sanitize), and the tests
# where the audio thread meets other threads under ThreadSanitizer, with the validator's threading
# checks on a VST3 and a CLAP built the same way (preset tsan). Each build compiles only what its tests need;
# the presets hold the sanitizers' options (every report fails the test that caused it) and the
# labels of the tests each runs.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo_root/tools/setup.sh"
export DISPLAY=:65000

failed=0
for preset in sanitize tsan; do
  configure_and_build "$preset"
  run_tests "$preset" || failed=1
done
exit "$failed"
