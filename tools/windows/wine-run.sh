#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit) for the tests: a prefix of its own, made once,
# Wine's own messages off, no display unless the caller has one.
# usage: wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

export WINEPREFIX="${FERROVOX_WINEPREFIX:-$HOME/.cache/ferrovox/wine64-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine64=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # One test makes the prefix while the others wait for it.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || "$wine64" wineboot --init >/dev/null 2>&1
  flock -u 9
fi

exec "$wine64" "$@"
