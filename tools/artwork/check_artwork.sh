#!/usr/bin/env bash
# Regenerates the artwork into a temporary folder and compares it byte for
# byte with the committed files: fails when the generator is not
# deterministic or the committed artwork is out of date.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/generate_artwork.py" "$work" >/dev/null

status=0
compare() {  # generated committed
  if [ ! -f "$2" ]; then
    echo "missing committed file: ${2#$root/}"
    status=1
  elif ! cmp -s "$1" "$2"; then
    echo "differs from a fresh render: ${2#$root/}"
    status=1
  fi
}

# What the generator writes to each folder, and where that is committed.
declare -A committed=([product]=resources/product [common]=shared/resources)
count=0
for dir in product common; do
  for f in "$work/$dir"/*; do
    compare "$f" "$root/${committed[$dir]}/$(basename "$f")"
    count=$((count + 1))
  done
  # every committed image or icon must come from the generator
  for f in "$root/${committed[$dir]}"/*.png "$root/${committed[$dir]}"/*.ico; do
    [ -e "$f" ] || continue
    if [ ! -f "$work/$dir/$(basename "$f")" ]; then
      echo "committed but not generated: ${f#$root/}"
      status=1
    fi
  done
done
compare "$work/contact_sheet.png" "$root/docs/images/contact_sheet.png"
count=$((count + 1))

if [ $status -eq 0 ]; then
  echo "check_artwork: $count files identical to a fresh render"
fi
exit $status
