#!/usr/bin/env bash
# The third-party libraries of the Windows build, static, from Debian's own source packages
# (with Debian's patches applied): libpng, libjpeg-turbo, FLAC, Ogg, Vorbis, glibc's double-precision
# exp, log, pow, sin, cos, acos, cosh and acosh (glibc-math/), and GoogleTest for the tests. zlib is
# Debian's MinGW build (libz-mingw-w64-dev).
#
# Built once per machine: the folder is keyed by this script, the toolchain file and the source
# versions apt offers, so a new Debian update or an edit here builds a new one beside the old.
# Prints the folder to build against (the toolchain's FERROVOX_MINGW_DEPS) as its last line: a link
# of a fixed name to the current one, so that the compile commands, and with them ccache's
# objects, stay the same when the libraries are built anew.
#
# usage: build-deps.sh
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_root=$(cd "$here/../.." && pwd)
toolchain="$repo_root/cmake/toolchains/mingw-w64-x86_64.cmake"
cache_root="${FERROVOX_MINGW_DEPS_CACHE:-$HOME/.cache/ferrovox/mingw-deps}"

# Source package name, and the CMake options that build it static without programs, tests or
# documents.
sources=(libogg libvorbis flac libpng1.6 libjpeg-turbo)
declare -A options=(
  [libogg]="-DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF"
  [libvorbis]="-DBUILD_TESTING=OFF"
  [flac]="-DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF
          -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF"
  [libpng1.6]="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
               -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include"
  # The SIMD code needs nasm; the plug-in decodes a few images once, at start.
  [libjpeg-turbo]="-DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_CRT_DLL=OFF"
)
# C flags where Debian's Linux build has its own, so that Windows decodes to the same samples:
# Vorbis's configure compiles with these on x86-64 Linux (its CMake build does not), and
# Debian's -O2 comes last. They replace the build type's own.
declare -A cflags=(
  [libvorbis]="-O3 -ffast-math -mno-ieee-fp -D_REENTRANT -fsigned-char -O2"
)
googletest_source=/usr/src/googletest

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# apt-get source needs deb-src lines: the same archives as the binary packages come from.
ensure_deb_src() {
  if apt-cache showsrc libogg 2>/dev/null | grep -q '^Version:'; then return; fi
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && grep -q 'debian' "$f" && grep -q '^Types: deb$' "$f" || continue
    sed -e 's/^Types: deb$/Types: deb-src/' "$f" |
      $sudo_cmd tee "/etc/apt/sources.list.d/ferrovox-src-$(basename "$f")" >/dev/null
  done
  if [ -f /etc/apt/sources.list ] && grep -q '^deb .*debian' /etc/apt/sources.list; then
    grep '^deb .*debian' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo_cmd tee /etc/apt/sources.list.d/ferrovox-src.list >/dev/null
  fi
  $sudo_cmd apt-get update -qq
}

# Versions apt offers for a source package, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/{print $2}' | sort -u -r -V
}

ensure_deb_src

key_input=$(
  sha256sum "$0" "$toolchain" "$here"/glibc-math/*.* "$here"/glibc-math/*/* | cut -d' ' -f1
  for s in "${sources[@]}" glibc; do echo "$s $(source_versions "$s" | tr '\n' ' ')"; done
  dpkg-query -W -f='${Version}\n' googletest libz-mingw-w64-dev g++-mingw-w64-x86-64-posix
)
key=$(echo "$key_input" | sha256sum | cut -c1-16)
prefix="$cache_root/$key"

mkdir -p "$cache_root"
# One build at a time: a second caller waits for the first and takes its result.
exec 9>"$cache_root/.lock"
flock 9
current="$cache_root/x86_64-w64-mingw32"
use() {
  ln -sfn "$key" "$current.new" && mv -T "$current.new" "$current"
  echo "$current"
}
if [ -f "$prefix/.complete" ]; then
  use
  exit 0
fi

start=$(date +%s)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Installed in place (the packages' files name their folder); complete only when marked so.
stage="$prefix"
rm -rf "$stage"
mkdir -p "$stage"

fetch() {
  local name="$1" version
  mkdir -p "$work/src/$name"
  # The newest version first; a mirror may lag behind the index for a security update.
  for version in $(source_versions "$name"); do
    if (cd "$work/src/$name" && apt-get source -qq "$name=$version" >/dev/null 2>&1); then
      echo "$name $version" >>"$stage/VERSIONS"
      find "$work/src/$name" -mindepth 1 -maxdepth 1 -type d | head -1
      return
    fi
    rm -rf "${work:?}/src/$name"/*
  done
  echo "build-deps: no source of $name could be fetched" >&2
  exit 1
}

# build SOURCE_FOLDER C_FLAGS [CMAKE OPTIONS...]
build() {
  local src="$1" flags="$2"; shift 2
  local dir="$work/build/$(basename "$src")"
  local own=()
  [ -n "$flags" ] && own=(-DCMAKE_C_FLAGS_RELEASE="$flags")
  cmake -S "$src" -B "$dir" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
    -DFERROVOX_MINGW_DEPS="$stage" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="-ffp-contract=off" -DCMAKE_CXX_FLAGS="-ffp-contract=off" "${own[@]}" "$@" >"$dir.log" 2>&1 ||
    { tail -50 "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j "${FERROVOX_JOBS:-$(nproc)}" >>"$dir.log" 2>&1 &&
    cmake --install "$dir" >>"$dir.log" 2>&1 || { tail -50 "$dir.log" >&2; exit 1; }
}

mkdir -p "$work/build"
for s in "${sources[@]}"; do
  src=$(fetch "$s")
  # shellcheck disable=SC2086 # the options are words
  build "$src" "${cflags[$s]:-}" ${options[$s]}
  if [ "$s" = libjpeg-turbo ]; then
    # The framework reads the decoder's internals (JPEG_INTERNALS), which a plain install leaves out.
    cp "$src/jpegint.h" "$stage/include/"
    # ... and includes jpeglib.h inside a namespace of its own, after windows.h, naming
    # `boolean` there: declared whether or not windows.h declared it globally before.
    sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$stage/include/jconfig.h"
    grep -q '^typedef unsigned char boolean;' "$stage/include/jconfig.h"
  fi
done

# The C library's math from the glibc Debian ships for Linux; only its libm sources are built.
glibc_source=$(fetch glibc)
bash "$here/glibc-math/build.sh" "$glibc_source" "$stage" x86_64-w64-mingw32- >"$work/build/glibc-math.log" 2>&1 ||
  { tail -50 "$work/build/glibc-math.log" >&2; exit 1; }
rm -rf "$glibc_source"

# A static FLAC is declared without dllimport only when its users say so.
sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DFLAC__NO_DLL/' "$stage/lib/pkgconfig/flac.pc"

echo "googletest $(dpkg-query -W -f='${Version}' googletest)" >>"$stage/VERSIONS"
build "$googletest_source" "" -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF

echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev)" >>"$stage/VERSIONS"
echo "built in $(($(date +%s) - start)) s" >>"$stage/VERSIONS"
cat "$stage/VERSIONS" >&2
touch "$prefix/.complete"
use
