# What the Windows build (cmake/toolchains/mingw-w64-x86_64.cmake) needs beyond the Linux one,
# included right after the framework is found.
#
# Debian's framework takes zlib, libpng, libjpeg, FLAC and Ogg Vorbis from the system instead of
# its own copies; on Windows they are the static libraries of tools/windows/build-deps.sh, found
# through pkg-config as on Linux.

if(NOT FERROVOX_MINGW_DEPS)
    message(FATAL_ERROR "The Windows build needs FERROVOX_MINGW_DEPS, the folder tools/windows/build-deps.sh prints")
endif()

# The framework's own CMake makes this target on Linux only; quill_framework uses it.
_juce_create_pkgconfig_target(JUCE_IMG_LINUX_DEPS REQUIRED libpng libjpeg zlib)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILL_WINDOWS_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(QUILL_WINDOWS_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
# Every module compiled into a target brings what it includes.
target_link_libraries(juce_core INTERFACE PkgConfig::QUILL_WINDOWS_ZLIB)
target_link_libraries(juce_graphics INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_link_libraries(juce_audio_formats INTERFACE PkgConfig::QUILL_WINDOWS_CODECS)

# CLI11 is header-only, but Debian's package names /usr/include, where a MinGW compiler must not
# look (glibc's headers). Its headers alone, in a folder of their own; the package file then sees
# its target made and adds nothing.
set(cli11_headers ${CMAKE_BINARY_DIR}/cli11-include)
file(COPY /usr/include/CLI DESTINATION ${cli11_headers})
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cli11_headers})
set(CLI11_DIR /usr/share/cmake/CLI11 CACHE PATH "Debian's CLI11 package (its headers are copied)")

# googletest is built for Windows by build-deps.sh. The tests' lists are read when the tests run
# (under Wine), not at build time.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Only what a host looks for leaves a module (a MinGW DLL otherwise exports every symbol when none
# is marked): the framework marks the VST3's and the Standalone's entries; the CLAP's
# cmake/Clap.cmake names.
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>:LINKER:--exclude-all-symbols>)

# M_PI and its kin, which glibc declares for C++ and MinGW's headers only on request.
add_compile_definitions(_USE_MATH_DEFINES)

# Every test of this build checks a Windows program (under Wine).
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY LABELS windows)

# Release programs and plug-ins without their symbol tables (a fifth of their size; the rest is
# mostly the artwork).
add_link_options($<$<CONFIG:Release>:-s>)

# glibc's exp, log, pow, sin, cos, acos, cosh and acosh, built from Debian's source by
# build-deps.sh (tools/windows/glibc-math): the engine's math gives Linux's bits (shared/dsp/Math.h).
add_library(quill_glibc_math STATIC IMPORTED GLOBAL)
set_target_properties(quill_glibc_math PROPERTIES
    IMPORTED_LOCATION ${FERROVOX_MINGW_DEPS}/lib/libquill_glibc_math.a
    INTERFACE_INCLUDE_DIRECTORIES ${FERROVOX_MINGW_DEPS}/include)
