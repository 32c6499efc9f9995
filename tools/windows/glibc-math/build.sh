#!/usr/bin/env bash
# Builds the GNU C Library's exp, log, pow, sin, cos, acos, cosh and acosh from an unpacked Debian
# glibc source into one static library that exports only the quill_glibc_* functions, with the
# flags and the processor-specific builds of the C library's own x86-64 libm, so that a
# platform whose C library computes these otherwise gets glibc's bits.
#
# usage: build.sh GLIBC_SOURCE OUTPUT_FOLDER [TOOL_PREFIX]
#   TOOL_PREFIX: e.g. x86_64-w64-mingw32- for the MinGW compiler, ld and objcopy.
set -euo pipefail

src=$(cd "$1" && pwd)
out="$2"
prefix="${3:-}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cc="${prefix}gcc"

dbl64="$src/sysdeps/ieee754/dbl-64"
multiarch="$src/sysdeps/x86_64/fpu/multiarch"
# The C library's own compile flags for libm (Makeconfig: gnu11, merged constants, rounding
# math, no errno from libm's inner calls; Debian's -O2).
flags=(-std=gnu11 -fgnu89-inline -O2 -fmerge-all-constants -frounding-math -fno-math-errno
  -fno-stack-protector -w -include "$here/shim/config.h" -I "$here/shim" -I "$dbl64" -idirafter "$src")
fma=(-mfma -mavx2)
fma4=(-mfma4)

objects=$(mktemp -d)
trap 'rm -rf "$objects"' EXIT
compile() { # SOURCE OBJECT [FLAGS...]
  local source="$1" object="$2"
  shift 2
  "$cc" "${flags[@]}" "$@" -c "$source" -o "$objects/$object.o"
}

for name in exp log pow sin asin expm1 log1p; do
  compile "$here/variants/$name-sse2.c" "$name-sse2"
done
for name in e_exp e_log e_pow s_sin e_asin s_expm1 s_log1p; do
  compile "$multiarch/$name-fma.c" "$name-fma" "${fma[@]}"
done
for name in e_exp e_log e_pow s_sin e_asin; do
  compile "$multiarch/$name-fma4.c" "$name-fma4" "${fma4[@]}"
done
# Built once, for every processor, as in the C library.
for name in e_exp_data e_log_data e_pow_log_data sincostab branred math_err e_cosh e_acosh; do
  compile "$dbl64/$name.c" "$name"
done
compile "$here/dispatch.c" dispatch -I "$here"

# One object, only the quill_glibc_* functions global: the C library's inner names stay out of
# the way of the platform's own.
"${prefix}ld" -r -o "$objects/quill_glibc_math.o" "$objects"/*.o
keep=()
for f in exp log pow sin cos acos cosh acosh; do keep+=(--keep-global-symbol="quill_glibc_$f"); done
"${prefix}objcopy" "${keep[@]}" "$objects/quill_glibc_math.o"
mkdir -p "$out/lib" "$out/include"
rm -f "$out/lib/libquill_glibc_math.a"
"${prefix}ar" rcs "$out/lib/libquill_glibc_math.a" "$objects/quill_glibc_math.o"
cp "$here/quill_glibc_math.h" "$out/include/"
