#!/usr/bin/env bash
# Style checks: clang-format over the C++ of product/, shared/, tools/, tests/ and bench/, and
# clang-tidy (the checks in .clang-tidy) over product/ and shared/.
#   bash tools/check_style.sh [--format-only] [BUILD_DIR]
# clang-tidy reads how each file is compiled from BUILD_DIR/compile_commands.json (the build
# exports it), so the build folder must be configured, and its generated headers built, first.
# `bash tools/check_style.sh --fix` rewrites the files clang-format would change instead.
set -euo pipefail
source "$(dirname "$0")/common.sh"

# The style is clang-format 14's reading of .clang-format: another version formats differently.
clang_format=clang-format-14
clang_tidy=clang-tidy-14

mode=all
case "${1:-}" in
  --format-only) mode=format; shift ;;
  --fix) mode=fix; shift ;;
esac
dir="${1:-$build_dir}"

cd "$repo_root"
style_folders=(product shared tools tests bench)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files -- "${style_folders[@]/%//*.cpp}" "${style_folders[@]/%//*.h}")
else
  mapfile -t sources < <(find "${style_folders[@]}" -name '*.cpp' -o -name '*.h' | sort)
fi

if [ "$mode" = fix ]; then
  "$clang_format" -i "${sources[@]}"
  exit 0
fi

status=0
unformatted=()
for file in "${sources[@]}"; do
  "$clang_format" --dry-run --Werror "$file" 2>/dev/null || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'not formatted as .clang-format says: %s\n' "${unformatted[@]}" >&2
  echo "check_style: bash tools/check_style.sh --fix formats them" >&2
  status=1
fi
[ "$mode" = format ] && exit "$status"

# Every translation unit of product/ and shared/ the build compiles, once. The tube tables are
# generated data with nothing to check.
database="$dir/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "check_style: no $database; configure the build first" >&2
  exit 1
fi
mapfile -t units < <(python3 - "$database" "$repo_root" <<'EOF'
import json, os, sys
database, root = sys.argv[1], os.path.realpath(sys.argv[2])
seen = set()
for entry in json.load(open(database)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in ("product", "shared") and not relative.endswith("TubeTables.cpp") and path not in seen:
        seen.add(path)
        print(path)
EOF
)
if [ ${#units[@]} -eq 0 ]; then
  echo "check_style: $database names no file of product/ or shared/" >&2
  exit 1
fi

# One clang-tidy per file, as many at once as the build uses; each prints only its findings.
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
printf '%s\n' "${units[@]}" | xargs -P "$jobs" -I{} sh -c \
  '"$0" -p "$1" --quiet "$2" >"$3/$(echo "$2" | tr / _).log" 2>&1 || echo "$2" >>"$3/failed"' \
  "$clang_tidy" "$dir" {} "$log"
if [ -f "$log/failed" ]; then
  cat "$log"/*.log | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' >&2 || true
  echo "check_style: clang-tidy found faults in $(sort -u "$log/failed" | wc -l) file(s) (checks: .clang-tidy)" >&2
  status=1
fi
exit "$status"
