#!/usr/bin/env bash
# The dynamic symbols each built binary defines, against the entry points its format names.
# Usage: exported_symbols_test.sh FILE=SYMBOL,SYMBOL... [FILE=...]   (FILE= alone: a program, none)
# Besides those, only what the platform puts there is allowed: the linker's section markers, and
# the C and C++ libraries' own data a program copies in (versioned, such as std::cout@GLIBCXX_3.4).
set -euo pipefail

platform='^(__bss_start|_edata|_end|_init|_fini)$'
failed=0
for spec in "$@"; do
  file="${spec%%=*}"
  allowed=",${spec#*=},"
  [ -f "$file" ] || { echo "FAIL: no such binary: $file"; failed=1; continue; }
  extra=()
  while read -r symbol; do
    [[ "$symbol" =~ $platform ]] && continue
    [[ "$symbol" == *@GLIBC* ]] && continue
    [[ "$allowed" == *",$symbol,"* ]] && continue
    extra+=("$symbol")
  done < <(nm -D --defined-only --with-symbol-versions "$file" | awk '{print $3}')
  missing=()
  IFS=, read -r -a wanted <<< "${spec#*=}"
  for symbol in "${wanted[@]}"; do
    [ -z "$symbol" ] && continue
    nm -D --defined-only "$file" | awk '{print $3}' | grep -qx "$symbol" || missing+=("$symbol")
  done
  if [ ${#extra[@]} -gt 0 ] || [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: $file"
    if [ ${#extra[@]} -gt 0 ]; then
      echo "  exports ${#extra[@]} symbols beyond its entry points, such as:"
      printf '%s\n' "${extra[@]}" | head -20 | c++filt | sed 's/^/    /'
    fi
    if [ ${#missing[@]} -gt 0 ]; then
      echo "  lacks its entry points: ${missing[*]}"
    fi
    failed=1
  else
    echo "ok: $file exports ${spec#*=}"
  fi
done
exit "$failed"
