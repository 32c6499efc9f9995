# Windows x86-64 from Linux with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
#
# POSIX threads, because the framework and the tools use std::thread and std::mutex, which the
# win32 thread model of this GCC does not provide. Everything is linked static, so that every
# program and plug-in module imports only the system's own DLLs.
#
# The third-party libraries (tools/windows/build-deps.sh) are found through FERROVOX_MINGW_DEPS;
# the framework's CMake package is the Linux one (its modules are sources, and juceaide, which
# runs at build time, is the Linux program the package ships).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

set(static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${static_runtime}")

# Try-compiles re-read this file in a folder of their own: hand them the folder of the libraries.
if(DEFINED FERROVOX_MINGW_DEPS)
    set(ENV{FERROVOX_MINGW_DEPS} "${FERROVOX_MINGW_DEPS}")
elseif(DEFINED ENV{FERROVOX_MINGW_DEPS})
    set(FERROVOX_MINGW_DEPS "$ENV{FERROVOX_MINGW_DEPS}")
elseif(EXISTS "$ENV{HOME}/.cache/ferrovox/mingw-deps/x86_64-w64-mingw32")
    # Where build-deps.sh puts them unless told otherwise.
    set(FERROVOX_MINGW_DEPS "$ENV{HOME}/.cache/ferrovox/mingw-deps/x86_64-w64-mingw32")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FERROVOX_MINGW_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${FERROVOX_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: an import library found first would tie a program to a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

# pkg-config answers for Windows: our libraries and Debian's MinGW zlib, with what a static link
# needs (the libraries each one requires, in an order the linker can resolve).
set(ENV{PKG_CONFIG_LIBDIR} "${FERROVOX_MINGW_DEPS}/lib/pkgconfig:/usr/${mingw_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# The package is not searched for a cross compiler (it lies outside the find root).
if(NOT JUCE_DIR)
    file(GLOB juce_package_dirs /usr/lib/*-linux-gnu/cmake/JUCE-*)
    list(GET juce_package_dirs 0 juce_package_dir)
    set(JUCE_DIR ${juce_package_dir} CACHE PATH "The framework's CMake package")
endif()

# Tests of Windows programs run under Wine, in a prefix of their own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../tools/windows/wine-run.sh)
