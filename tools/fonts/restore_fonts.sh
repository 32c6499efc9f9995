#!/usr/bin/env bash
# Restores the Source Sans Pro typefaces (OFL) the project commits, when one is missing or
# altered, from the npm registry package pinned below:
#   shared/resources/source_sans_pro.otf   Regular, the version label's typeface in the plug-in
#   docs/manual/fonts/                     Light, Italic, Semibold and Bold, for the manual
# Each folder keeps the package's licence beside its typefaces.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
package="source-sans-pro@3.6.0"

# Where each typeface goes, and what it must be.
declare -A destination=(
  [SourceSansPro-Regular.otf]=shared/resources/source_sans_pro.otf
  [SourceSansPro-Light.otf]=docs/manual/fonts/SourceSansPro-Light.otf
  [SourceSansPro-It.otf]=docs/manual/fonts/SourceSansPro-It.otf
  [SourceSansPro-Semibold.otf]=docs/manual/fonts/SourceSansPro-Semibold.otf
  [SourceSansPro-Bold.otf]=docs/manual/fonts/SourceSansPro-Bold.otf
)
declare -A sha256=(
  [SourceSansPro-Regular.otf]=7134d229b15cdd0827376d8a24f6f531f616eb1b3fecd16e1cf8a86d0bf6bc51
  [SourceSansPro-Light.otf]=4fae5ee1c17692ee2023bda95b332aacd2112d59ca81a2cfabd56324a24b2158
  [SourceSansPro-It.otf]=d38e0d70cd4f4aa072457c5ae647b987f10c3cea34bff581ee358a7c2a526053
  [SourceSansPro-Semibold.otf]=aa53ed4fc17334a0c2ee8412c1e4e728bfb732a96b119164f7354343dad8f2f2
  [SourceSansPro-Bold.otf]=daccddbe3dd60fe10f6e8a785eda187925da6b611141024dffa43626998dfc7c
)
# Each licence file: where it goes and the line that heads it.
declare -A licence_header=(
  [shared/resources/LICENSE-source-sans-pro.txt]="shared/resources/source_sans_pro.otf is SourceSansPro-Regular.otf from the npm package $package."
  [docs/manual/fonts/LICENSE.md]="The typefaces in this folder are from the npm package $package."
)

have_sha() { sha256sum "$1" | cut -d' ' -f1; }

missing=no
for name in "${!destination[@]}"; do
  file="$root/${destination[$name]}"
  if [ ! -f "$file" ] || [ "$(have_sha "$file")" != "${sha256[$name]}" ]; then
    missing=yes
  fi
done
for licence in "${!licence_header[@]}"; do
  [ -f "$root/$licence" ] || missing=yes
done
[ "$missing" = no ] && exit 0

command -v npm >/dev/null || { echo "restore_fonts.sh: npm is needed to fetch $package" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package" >/dev/null)
tar -xzf "$work"/source-sans-pro-3.6.0.tgz -C "$work" package/OTF package/LICENSE.md

for name in "${!destination[@]}"; do
  if [ "$(have_sha "$work/package/OTF/$name")" != "${sha256[$name]}" ]; then
    echo "restore_fonts.sh: $package delivered an unexpected $name" >&2
    exit 1
  fi
done
for name in "${!destination[@]}"; do
  mkdir -p "$(dirname "$root/${destination[$name]}")"
  cp "$work/package/OTF/$name" "$root/${destination[$name]}"
done
for licence in "${!licence_header[@]}"; do
  {
    echo "${licence_header[$licence]}"
    echo
    cat "$work/package/LICENSE.md"
  } > "$root/$licence"
done
echo "restore_fonts.sh: restored the typefaces from $package"
