#!/usr/bin/env bash
# The checking builds, run after the main suite: the engine, processor, editor and real-time
# tests under AddressSanitizer with UndefinedBehaviorSanitizer, and the tests where the audio
# thread meets other threads under ThreadSanitizer, with the validator's threading checks on a
# VST3 built the same way. Each build compiles only what its tests need.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo_root/tools/setup.sh"
export DISPLAY=:65000

# Every report fails the test that caused it. The suppressions say why each is there.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$repo_root/tools/sanitize/thread-suppressions.txt"

failed=0
run_tests() {
  local dir="$1"; shift
  ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$jobs" "$@" || failed=1
}

configure_sanitize_build
cmake --build "$sanitize_build_dir" -j "$jobs" \
  --target engine_tests processor_tests editor_tests realtime_tests realtime_editor_tests
for folder in engine processor editor realtime; do
  run_tests "$sanitize_build_dir/tests/$folder"
done

# The validator's checks where other threads meet the audio thread.
validator_checks="parameter-threads,message-thread-parameters,editor-while-processing,editor-state-from-thread"

configure_tsan_build -DFERROVOX_BUILD_HOST_TOOLS=ON
cmake --build "$tsan_build_dir" -j "$jobs" --target processor_tests editor_tests realtime_tests realtime_editor_tests \
  quill-validate Ferrovox_VST3 Ferrovox_CLAP
run_tests "$tsan_build_dir/tests/processor"
run_tests "$tsan_build_dir/tests/realtime"
# The editor's tests where a second thread moves the parameters while the window is open.
run_tests "$tsan_build_dir/tests/editor" -R 'AnotherThread'

# The VST3, and the CLAP, whose wrapper's own queue and the host's thread rules meet the audio
# thread there; program changes are the plug-in's own parameter changes from the message thread.
artefacts="$tsan_build_dir/product/Ferrovox_artefacts/RelWithDebInfo"
for plugin in "$artefacts/VST3/Ferrovox.vst3" "$artefacts/CLAP/Ferrovox.clap"; do
  echo "quill-validate --only $validator_checks,programs on $(basename "$plugin"), under ThreadSanitizer"
  "$repo_root/tools/virtual-display/run-on-virtual-display.sh" --window-manager-atoms \
    "$tsan_build_dir/tools/validate/quill-validate" --only "$validator_checks,programs" "$plugin" || failed=1
done

exit "$failed"
