#!/usr/bin/env bash
# Installs a build into a scratch folder (DESTDIR), checks that every product lands where Linux
# hosts and users look for it, that lv2ls finds the LV2 there, that the CLAP offers its entry, and
# that uninstalling removes it all.
# Usage: install_layout_test.sh BUILD_DIR UNINSTALL_SCRIPT LV2_DATA_TESTS
set -euo pipefail
build="$1"
uninstall_script="$2"
lv2_data_tests="${3:-}"

scratch=$(mktemp -d)
manifest="$build/install_manifest.txt"
saved_manifest="$scratch/saved_manifest"
had_manifest=0
[ -f "$manifest" ] && { cp "$manifest" "$saved_manifest"; had_manifest=1; }
cleanup() {
  # The build's own manifest describes the user's real installation: put it back.
  if [ "$had_manifest" = 1 ]; then cp "$saved_manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
vst3_dir=$(cache_value FERROVOX_VST3_INSTALL_DIR)
lv2_dir=$(cache_value FERROVOX_LV2_INSTALL_DIR)
clap_dir=$(cache_value FERROVOX_CLAP_INSTALL_DIR)
prefix=/opt/ferrovox-install-test
root="$scratch/root"

fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"

expected=(
  "$vst3_dir/Ferrovox.vst3/Contents/x86_64-linux/Ferrovox.so"
  "$lv2_dir/Ferrovox.lv2/manifest.ttl"
  "$lv2_dir/Ferrovox.lv2/dsp.ttl"
  "$lv2_dir/Ferrovox.lv2/libFerrovox.so"
  "$clap_dir/Ferrovox.clap"
  "$prefix/bin/Ferrovox"
  "$prefix/bin/ferrovox-render"
  "$prefix/bin/lv2-render"
  "$prefix/share/Quillmore/Manuals/Ferrovox.pdf"
)
for path in "${expected[@]}"; do
  [ -f "$root$path" ] || fail "not installed: $path"
done
for program in Ferrovox ferrovox-render lv2-render; do
  [ -x "$root$prefix/bin/$program" ] || fail "not executable: $prefix/bin/$program"
done

LV2_PATH="$root$lv2_dir" lv2ls | grep -qx "https://www.quillmore.com/plugins/ferrovox" \
  || fail "lv2ls does not list the plug-in with LV2_PATH=$root$lv2_dir"
# The installed bundle's data as LV2's library reads it: classes, licence, version, float ranges.
if [ -n "$lv2_data_tests" ]; then
  FERROVOX_LV2_BUNDLE_UNDER_TEST="$root$lv2_dir/Ferrovox.lv2" "$lv2_data_tests" > "$scratch/lv2_data.log" 2>&1 \
    || { cat "$scratch/lv2_data.log"; fail "the installed LV2 bundle's data"; }
fi

# The one symbol a CLAP host looks for, and only the CLAP's own: the wrapper's renamed entry stays inside.
exported=$(nm -D --defined-only "$root$clap_dir/Ferrovox.clap" | awk '{print $3}' | grep -i clap || true)
[ "$exported" = clap_entry ] || fail "the CLAP exports '$exported' instead of clap_entry alone"

DESTDIR="$root" cmake -DMANIFEST="$manifest" -P "$uninstall_script" > "$scratch/uninstall.log"
for path in "${expected[@]}"; do
  [ ! -e "$root$path" ] || fail "still there after uninstall: $path"
done
for folder in "$vst3_dir/Ferrovox.vst3" "$lv2_dir/Ferrovox.lv2" "$prefix/share/Quillmore"; do
  [ ! -e "$root$folder" ] || fail "folder left after uninstall: $folder"
done
[ -d "$root$prefix/bin" ] || fail "uninstall removed the shared bin folder"

echo "installed ${#expected[@]} files and removed them again"
