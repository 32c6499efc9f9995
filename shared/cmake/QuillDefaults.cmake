# How every project of the family compiles: C++17, position-independent code, exported compile
# commands, Release unless told otherwise, ccache when present, and no fused multiply-adds (the
# engines' results must be reproducible to the last bit). A product's top-level CMakeLists.txt
# includes this right after project(); the library includes it when it stands alone.
include_guard(DIRECTORY)

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_compile_options(-ffp-contract=off)

# quill_warnings(TARGET [CONVERSIONS]): the warnings the family's own code compiles with;
# CONVERSIONS adds the numeric conversions the engines and their tests are held to (sign
# conversions aside).
function(quill_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if("CONVERSIONS" IN_LIST ARGN)
        target_compile_options(${target} PRIVATE -Wconversion -Wno-sign-conversion)
    endif()
endfunction()
