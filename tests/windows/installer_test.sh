#!/usr/bin/env bash
# The installer in a fresh Wine prefix: installed silently, every file where Windows users and
# hosts look for it, the Start menu entries and the entry among the installed programs; the
# installed VST3 passes the validator; the uninstaller, silent too, leaves nothing behind.
# usage: installer_test.sh INSTALLER QUILL_VALIDATE_EXE WINE_RUN
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
installer=$(realpath "$1")
validator=$(realpath "$2")
wine_run=$(realpath "$3")

prefix=$(mktemp -d)
export FERROVOX_WINEPREFIX="$prefix/wine"
export WINEPREFIX="$FERROVOX_WINEPREFIX"
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; rm -rf "$prefix"' EXIT

drive="$WINEPREFIX/drive_c"
common="$drive/Program Files/Common Files"
product="$drive/Program Files/Quillmore/Ferrovox"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmore"
uninstall_key='Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Quillmore Ferrovox'

installed=(
  "$common/VST3/Ferrovox.vst3/Contents/x86_64-win/Ferrovox.vst3"
  "$common/CLAP/Ferrovox.clap"
  "$product/Ferrovox.exe"
  "$product/ferrovox-render.exe"
  "$product/Ferrovox.pdf"
  "$product/LICENSE.txt"
  "$product/Uninstall.exe"
  "$menu/Ferrovox.lnk"
  "$menu/Ferrovox Manual.lnk"
)
failures=0
check() {
  if "$@"; then echo "ok      ${*: -1}"; else echo "FAILED  ${*: -1}"; failures=$((failures + 1)); fi
}
registered() { /usr/lib/wine/wineserver64 -w; grep -q "^\[$uninstall_key\]" "$WINEPREFIX/system.reg"; }
unregistered() { ! registered; }

echo "installing $(basename "$installer") silently"
"$wine_run" "$installer" /S
/usr/lib/wine/wineserver64 -w
for f in "${installed[@]}"; do check test -f "$f"; done
check registered "the uninstall entry"

echo "validating the installed VST3"
"$repo/tools/virtual-display/run-on-virtual-display.sh" "$wine_run" "$validator" \
  "C:\\Program Files\\Common Files\\VST3\\Ferrovox.vst3\\Contents\\x86_64-win\\Ferrovox.vst3" >"$prefix/validate.log" 2>&1 ||
  { cat "$prefix/validate.log"; failures=$((failures + 1)); }
tail -n 1 "$prefix/validate.log"

echo "uninstalling silently"
"$wine_run" "$product/Uninstall.exe" /S
# The uninstaller runs on from a copy of itself.
/usr/lib/wine/wineserver64 -w
for f in "${installed[@]}"; do check test ! -e "$f"; done
for d in "$product" "$drive/Program Files/Quillmore" "$common/VST3" "$common/CLAP" "$menu"; do check test ! -e "$d"; done
check unregistered "no uninstall entry"

echo "$failures failures"
[ "$failures" -eq 0 ]
