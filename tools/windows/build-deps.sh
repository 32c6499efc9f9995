#!/usr/bin/env bash
# The third-party libraries of the Windows build, static, from Debian's own source packages
# (with Debian's patches applied): libpng, libjpeg-turbo, FLAC, Ogg, Vorbis, and GoogleTest for the
# tests. zlib is Debian's MinGW build (libz-mingw-w64-dev).
#
# Built once per machine: the folder is keyed by this script, the toolchain file and the source
# versions apt offers, so a new Debian update or an edit here builds a new one beside the old.
# Prints the folder (the toolchain's FERROVOX_MINGW_DEPS) as its last line.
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
googletest_source=/usr/src/googletest

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

# apt-get source needs deb-src lines: the same archives as the binary packages come from.
ensure_deb_src() {
  if apt-cache showsrc libogg 2>/dev/null | grep -q '^Version:'; then return; fi
  local list=/etc/apt/sources.list.d/ferrovox-deb-src.sources
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ "$f" = "$list" ] && continue
      grep -q 'debian' "$f" || continue
      sed -e 's/^Types:.*/Types: deb-src/' "$f"
      echo
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -n 's/^deb \(.*debian.*\)/Types: deb-src\nURIs: \1/p' /etc/apt/sources.list |
        awk '/^URIs:/{n=split($0,w," "); print "URIs: " w[2]; print "Suites: " w[3]; s="";
             for(i=4;i<=n;i++) s=s " " w[i]; print "Components:" s; print ""; next} {print}'
    fi
  } | $sudo_cmd tee "$list" >/dev/null
  $sudo_cmd apt-get update -qq
}

# Versions apt offers for a source package, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/{print $2}' |
    sort -u | while read -r v; do echo "$v"; done | sort -r -V
}

ensure_deb_src

key_input=$(
  sha256sum "$0" "$toolchain" | cut -d' ' -f1
  for s in "${sources[@]}"; do echo "$s $(source_versions "$s" | tr '\n' ' ')"; done
  dpkg-query -W -f='${Version}\n' googletest libz-mingw-w64-dev g++-mingw-w64-x86-64-posix
)
key=$(echo "$key_input" | sha256sum | cut -c1-16)
prefix="$cache_root/$key"

mkdir -p "$cache_root"
# One build at a time: a second caller waits for the first and takes its result.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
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

build() {
  local src="$1"; shift
  local dir="$work/build/$(basename "$src")"
  cmake -S "$src" -B "$dir" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" \
    -DFERROVOX_MINGW_DEPS="$stage" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="-ffp-contract=off" -DCMAKE_CXX_FLAGS="-ffp-contract=off" "$@" >"$dir.log" 2>&1 ||
    { tail -50 "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j "${FERROVOX_JOBS:-$(nproc)}" >>"$dir.log" 2>&1 &&
    cmake --install "$dir" >>"$dir.log" 2>&1 || { tail -50 "$dir.log" >&2; exit 1; }
}

mkdir -p "$work/build"
for s in "${sources[@]}"; do
  src=$(fetch "$s")
  # shellcheck disable=SC2086 # the options are words
  build "$src" ${options[$s]}
  if [ "$s" = libjpeg-turbo ]; then
    # The framework reads the decoder's internals (JPEG_INTERNALS), which a plain install leaves out.
    cp "$src/jpegint.h" "$stage/include/"
  fi
done

# A static FLAC is declared without dllimport only when its users say so.
sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DFLAC__NO_DLL/' "$stage/lib/pkgconfig/flac.pc"

echo "googletest $(dpkg-query -W -f='${Version}' googletest)" >>"$stage/VERSIONS"
build "$googletest_source" -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF

echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev)" >>"$stage/VERSIONS"
echo "built in $(($(date +%s) - start)) s" >>"$stage/VERSIONS"
cat "$stage/VERSIONS" >&2
touch "$prefix/.complete"
echo "$prefix"
