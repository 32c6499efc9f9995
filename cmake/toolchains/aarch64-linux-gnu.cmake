# 64-bit ARM Linux from an x86-64 Debian machine: Debian's cross compiler, the arm64 libraries of
# Debian's multiarch (/usr/lib/aarch64-linux-gnu, installed by tools/setup.sh --arm64), and the
# build's own aarch64 programs (the framework's LV2 turtle dump, the tests) run through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Prefixed to every aarch64 program the build or CTest runs (custom commands and tests naming a
# target, the test discovery). Programs that start other aarch64 programs (the validator's cold
# openings, help2man) rely on binfmt as well, which tools/setup.sh --arm64 registers.
find_program(QUILL_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILL_QEMU_AARCH64})

# Headers are shared between the architectures in /usr/include; libraries and pkg-config files
# are the arm64 ones only. The build's host programs (python, help2man, juceaide) are the
# machine's own.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Debian's framework package is the machine's: its CMake files and juceaide are host tools, its
# module sources have no architecture.
set(JUCE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "The framework's CMake package (the build machine's)")
