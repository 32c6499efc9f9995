#!/usr/bin/env bash
# Runs a program built with ThreadSanitizer once more when, and only when, the sanitizer's own
# runtime could not map shadow memory for it ("ThreadSanitizer failed to allocate ... errno: 12",
# seen rarely in the validator's process as the checks start): a failure of the runtime, not a
# report about the program. A run with any report of the sanitizer's fails as it is.
#     rerun-if-shadow-unmapped.sh PROGRAM [ARGUMENTS...]
set -uo pipefail

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2; do
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  if [ "$status" = 0 ]; then exit 0; fi
  if [ "$attempt" = 1 ] && grep -q "ThreadSanitizer failed to allocate" "$log" && ! grep -q "ThreadSanitizer:" "$log"; then
    echo "rerun-if-shadow-unmapped: ThreadSanitizer could not map its shadow memory; running once more"
    continue
  fi
  exit "$status"
done
