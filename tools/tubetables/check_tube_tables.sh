#!/usr/bin/env bash
# Fails when product/TubeTables.cpp is not exactly what the generator writes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
generated="$(mktemp)"
trap 'rm -f "$generated"' EXIT

/usr/bin/python3 "$root/tools/tubetables/generate_tube_tables.py" "$generated"
if ! cmp "$generated" "$root/product/TubeTables.cpp"; then
    echo "product/TubeTables.cpp differs from the generator's output;" \
         "regenerate it with tools/tubetables/generate_tube_tables.py" >&2
    exit 1
fi
echo "product/TubeTables.cpp matches the generator"
