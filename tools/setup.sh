#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need.
# Idempotent and non-interactive: safe to run on every build.
# usage: setup.sh [--tests] [--arm64]
#   --tests   adds what only the tests use (never needed to build)
#   --arm64   adds the 64-bit ARM cross build: Debian's cross compiler, the arm64 libraries of
#             Debian's multiarch, and qemu-user registered with the kernel for aarch64 programs
set -euo pipefail

tests=0
arm64=0
for option in "$@"; do
  case "$option" in
    --tests) tests=1 ;;
    --arm64) arm64=1 ;;
    *) echo "usage: $0 [--tests] [--arm64]" >&2; exit 2 ;;
  esac
done

packages=(
  # toolchain
  build-essential cmake ccache pkg-config ninja-build
  # clang with its runtimes (libFuzzer, sanitizers; only recommended by clang, so named here)
  clang libclang-rt-dev
  # the style checks (tools/check_style.sh): the formatter's version is part of the style
  clang-format-14 clang-tidy-14
  # framework and its system libraries
  juce-modules-source
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev
  libflac-dev libvorbis-dev libogg-dev
  # the tools' command lines
  libcli11-dev
  # tests and benchmarks; MPFR, the reference of the correctly rounded functions
  googletest libgtest-dev libgmock-dev libbenchmark-dev libmpfr-dev
  # LV2 hosting, real-time host runs; lv2-render's audio files
  lv2-dev liblilv-dev lilv-utils jalv jackd2 libsndfile1-dev
  # GUI tests
  xvfb xauth x11-utils imagemagick valgrind
  # the Debian package: dependencies from the binaries, manual pages from --help, its checks
  dpkg-dev file help2man man-db lintian desktop-file-utils
  # artwork, plots, manual
  python3 python3-numpy python3-pil python3-matplotlib
  pandoc weasyprint poppler-utils fonts-dejavu-core fonts-urw-base35
  # the Windows release, cross-built (tools/windows): compilers, the libraries' Debian sources,
  # MinGW's zlib, the installer (64-bit, packaging/windows); Wine runs the Windows programs' tests
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev
  nsis wine64
)

if [ "$tests" = 1 ]; then
  packages+=(
    # a real host's own plug-in scanner run on our CLAP (Debian's Qtractor is built with CLAP)
    qtractor
    # FLAC and Ogg Vorbis inputs for the Windows renderer's formats test (tests/windows)
    flac vorbis-tools
  )
fi

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"

if [ "$arm64" = 1 ]; then
  packages+=(
    # the cross compiler, and qemu-user for the build's own aarch64 programs and the tests
    g++-aarch64-linux-gnu qemu-user-static binfmt-support
  )
  # The build's libraries for arm64, the same as above: the framework's system libraries, the
  # codecs, lilv and libsndfile for lv2-render, GoogleTest and Google Benchmark.
  for p in libc6-dev libstdc++-12-dev \
           libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev \
           libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev \
           libxrandr-dev libxrender-dev libgl-dev libpng-dev libjpeg-dev zlib1g-dev \
           libflac-dev libvorbis-dev libogg-dev \
           liblilv-dev lv2-dev libsndfile1-dev \
           libgtest-dev libgmock-dev libbenchmark-dev; do
    packages+=("$p:arm64")
  done
  # The arm64 packages are then missing, so the update below fetches their lists.
  dpkg --print-foreign-architectures | grep -qx arm64 || $sudo_cmd dpkg --add-architecture arm64
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks about real-time priority; answer for it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo_cmd debconf-set-selections
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# aarch64 programs run through qemu: the kernel hands them to it once binfmt_misc is mounted and
# the format registered (no service starts binfmt-support on a machine without systemd running,
# and qemu's package leaves the format out of binfmt-support's list when binfmt-support is
# configured after it).
if [ "$arm64" = 1 ]; then
  if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    $sudo_cmd mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    # Importing the format also registers it.
    [ -e /var/lib/binfmts/qemu-aarch64 ] || $sudo_cmd update-binfmts --import qemu-aarch64
    [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ] || $sudo_cmd update-binfmts --enable qemu-aarch64
  fi
fi
