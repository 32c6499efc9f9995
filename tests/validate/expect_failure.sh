#!/usr/bin/env bash
# Runs quill-validate on a faulty plug-in: it must fail, naming the given check with a reason
# that matches.
# Usage: expect_failure.sh CHECK REASON_REGEX QUILL_VALIDATE [ARGUMENTS...]
set -uo pipefail
check=$1
reason=$2
shift 2

ulimit -c 0 # one of the faults is a crash
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"

if [ "$status" -eq 0 ]; then
    echo "expected quill-validate to fail, it exited with 0"
    exit 1
fi
if ! grep -Eq "^FAIL $check: .*$reason" <<<"$output"; then
    echo "expected a line 'FAIL $check: ...' with a reason matching '$reason'"
    exit 1
fi
