#!/usr/bin/env bash
# Restores the manual's typefaces in docs/manual/fonts (Source Sans Pro Light, Italic, Semibold and
# Bold, OFL) from the npm registry package pinned below, when one is missing or altered. The files
# are committed; the Regular weight is resources/common/source_sans_pro.otf.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dest="$root/docs/manual/fonts"
package="source-sans-pro@3.6.0"

declare -A sha256=(
  [SourceSansPro-Light.otf]=4fae5ee1c17692ee2023bda95b332aacd2112d59ca81a2cfabd56324a24b2158
  [SourceSansPro-It.otf]=d38e0d70cd4f4aa072457c5ae647b987f10c3cea34bff581ee358a7c2a526053
  [SourceSansPro-Semibold.otf]=aa53ed4fc17334a0c2ee8412c1e4e728bfb732a96b119164f7354343dad8f2f2
  [SourceSansPro-Bold.otf]=daccddbe3dd60fe10f6e8a785eda187925da6b611141024dffa43626998dfc7c
)

have_sha() { sha256sum "$1" | cut -d' ' -f1; }

missing=()
for name in "${!sha256[@]}"; do
  if [ ! -f "$dest/$name" ] || [ "$(have_sha "$dest/$name")" != "${sha256[$name]}" ]; then
    missing+=("$name")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ -f "$dest/LICENSE.md" ] && exit 0

command -v npm >/dev/null || { echo "fetch_fonts.sh: npm is needed to fetch $package" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package" >/dev/null)
tar -xzf "$work"/source-sans-pro-3.6.0.tgz -C "$work" package/OTF package/LICENSE.md

mkdir -p "$dest"
for name in "${!sha256[@]}"; do
  if [ "$(have_sha "$work/package/OTF/$name")" != "${sha256[$name]}" ]; then
    echo "fetch_fonts.sh: $package delivered an unexpected $name" >&2
    exit 1
  fi
  cp "$work/package/OTF/$name" "$dest/$name"
done
{
  echo "The typefaces in this folder are from the npm package $package."
  echo
  cat "$work/package/LICENSE.md"
} > "$dest/LICENSE.md"
echo "fetch_fonts.sh: restored the manual's typefaces in $dest"
