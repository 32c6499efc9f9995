#!/usr/bin/env bash
# Puts the version label's typeface (Source Sans Pro Regular, OFL) into
# resources/common. The file is committed; this script restores it when it is
# missing or altered, taking it from the npm registry package pinned below.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
dest="$root/resources/common/source_sans_pro.otf"
licence="$root/resources/common/LICENSE-source-sans-pro.txt"

package="source-sans-pro@3.6.0"
member="package/OTF/SourceSansPro-Regular.otf"
sha256="7134d229b15cdd0827376d8a24f6f531f616eb1b3fecd16e1cf8a86d0bf6bc51"

have_sha() { sha256sum "$1" | cut -d' ' -f1; }

if [ -f "$dest" ] && [ "$(have_sha "$dest")" = "$sha256" ] && [ -f "$licence" ]; then
  exit 0
fi

command -v npm >/dev/null || { echo "fetch_font.sh: npm is needed to fetch $package" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$package" >/dev/null)
tar -xzf "$work"/source-sans-pro-3.6.0.tgz -C "$work" "$member" package/LICENSE.md

if [ "$(have_sha "$work/$member")" != "$sha256" ]; then
  echo "fetch_font.sh: $package delivered an unexpected $member" >&2
  exit 1
fi

mkdir -p "$(dirname "$dest")"
cp "$work/$member" "$dest"
{
  echo "resources/common/source_sans_pro.otf is SourceSansPro-Regular.otf from the npm package $package."
  echo
  cat "$work/package/LICENSE.md"
} > "$licence"
echo "fetch_font.sh: wrote $dest"
