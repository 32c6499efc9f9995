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

# A file clang-tidy found clean is not checked again while nothing it was checked with changes: its
# compile commands, the content of every file it includes (as the build's last compile of it
# recorded them), .clang-tidy, clang-tidy's version and this script make a key, and a clean check
# leaves a stamp of that key. The keys name folders relative to the checkout, so clones share the
# stamps. A file the build has not compiled yet has no key, and is always checked.
stamps="${XDG_CACHE_HOME:-$HOME/.cache}/quill/clang-tidy"
mkdir -p "$stamps"
find "$stamps" -type f -mtime +60 -delete 2>/dev/null || true
mapfile -t units < <(python3 - "$database" "$repo_root" "$dir" "$("$clang_tidy" --version)" "$repo_root/tools/check_style.sh" <<'EOF'
import hashlib, json, os, shlex, subprocess, sys

database, root, build, tidy_version, script = sys.argv[1:6]
root, build = os.path.realpath(root), os.path.realpath(build)

def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])

def output(entry):
    """The object a compile command writes (the database does not always name it)."""
    if "output" in entry:
        return entry["output"]
    words = arguments(entry)
    return words[words.index("-o") + 1] if "-o" in words[:-1] else None

units = {}
for entry in json.load(open(database)):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, root)
    if relative.split(os.sep)[0] in ("product", "shared") and not relative.endswith("TubeTables.cpp"):
        units.setdefault(path, []).append(entry)

# What each object was compiled from, from the build's own record (ninja's deps log).
deps = {}
outputs = [output(entry) for entries in units.values() for entry in entries if output(entry)]
if outputs and os.path.exists(os.path.join(build, ".ninja_deps")):
    listing = subprocess.run(["ninja", "-C", build, "-t", "deps", *outputs],
                             capture_output=True, text=True).stdout
    current = None
    for line in listing.splitlines():
        if line.startswith((" ", "\t")):
            if current is not None:
                deps[current].append(line.strip())
        elif line.strip():
            name, _, state = line.partition(": ")
            current = name if "#deps" in state else None
            if current is not None:
                deps[current] = []

def portable(path):
    """A path as every clone names it: below the checkout relative to it, else as it is."""
    path = os.path.realpath(os.path.join(build, path))
    return os.path.relpath(path, root) if path.startswith(root + os.sep) else path

digests = {}
def digest(path):
    if path not in digests:
        with open(os.path.join(build, path), "rb") as f:
            digests[path] = hashlib.sha256(f.read()).hexdigest()
    return digests[path]

def key(entries):
    h = hashlib.sha256()
    h.update(tidy_version.encode())
    h.update(open(os.path.join(root, ".clang-tidy"), "rb").read())
    h.update(open(script, "rb").read())
    for entry in entries:
        if output(entry) not in deps:
            return "-"
        command = " ".join(arguments(entry))
        h.update(command.replace(build, "@build@").replace(root, "@root@").encode())
        h.update(portable(entry["directory"]).encode())
        try:
            for path in sorted(deps[output(entry)], key=portable):
                h.update(f"{portable(path)} {digest(path)}\n".encode())
        except OSError:
            return "-"
    return h.hexdigest()

for path, entries in units.items():
    print(key(entries), path)
EOF
)
if [ ${#units[@]} -eq 0 ]; then
  echo "check_style: $database names no file of product/ or shared/" >&2
  exit 1
fi
pending=()
for unit in "${units[@]}"; do
  key=${unit%% *}
  if [ "$key" != - ] && [ -e "$stamps/$key" ]; then
    touch "$stamps/$key"
  else
    pending+=("$unit")
  fi
done
echo "check_style: clang-tidy over ${#pending[@]} of ${#units[@]} files (the others are unchanged since they were found clean)"

# One clang-tidy per file, as many at once as the build uses; each prints only its findings.
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
if [ ${#pending[@]} -gt 0 ]; then
  printf '%s\n' "${pending[@]}" | xargs -P "$jobs" -I{} sh -c '
    key=${4%% *} file=${4#* }
    if "$0" -p "$1" --quiet "$file" >"$2/$(echo "$file" | tr / _).log" 2>&1; then
      [ "$key" = - ] || touch "$3/$key"
    else
      echo "$file" >>"$2/failed"
    fi' "$clang_tidy" "$dir" "$log" "$stamps" {}
fi
if [ -f "$log/failed" ]; then
  cat "$log"/*.log | grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' >&2 || true
  echo "check_style: clang-tidy found faults in $(sort -u "$log/failed" | wc -l) file(s) (checks: .clang-tidy)" >&2
  status=1
fi
exit "$status"
