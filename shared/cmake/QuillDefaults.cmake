# How every project of the family compiles: C++17, position-independent code, exported compile
# commands, Release unless told otherwise, ccache when present (shared by every build folder and
# clone), and no fused multiply-adds (the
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

# ccache hashes paths below QUILL_CCACHE_BASEDIR relative to the working folder, and with
# CCACHE_NOHASHDIR not the working folder itself, which it otherwise hashes for every compile with
# debug information: so a clone in another folder hits the objects of this one. The folder must
# hold the sources and the build folders: by default the top-level project's (a product's
# checkout); the library on its own passes the folder that holds it and its build folder beside it.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(QUILL_CCACHE_BASEDIR "${CMAKE_SOURCE_DIR}" CACHE PATH "Folder below which ccache hashes paths relative to the working folder")
    # ccache compares the folder with paths as the compiler sees them: no "..".
    get_filename_component(quill_ccache_basedir "${QUILL_CCACHE_BASEDIR}" ABSOLUTE)
    set(QUILL_CCACHE_LAUNCHER env CCACHE_BASEDIR=${quill_ccache_basedir} CCACHE_NOHASHDIR=true ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${QUILL_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILL_CCACHE_LAUNCHER})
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

# quill_hidden_symbols(TARGET...): a library of the family's own code, linked into plug-in modules,
# keeps its symbols inside the module: two plug-ins of the family, of different versions, in one
# host process must never bind each other's classes.
function(quill_hidden_symbols)
    set_target_properties(${ARGN} PROPERTIES
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN TRUE)
endfunction()

# quill_export_only(TARGET [SYMBOL...]): the only dynamic symbols a module or program of ELF
# platforms exports are those named (a plug-in format's entry points; none for a program), so
# that no library template or class of ours leaves it.
function(quill_export_only target)
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
        return()
    endif()
    set(globals "")
    foreach(symbol IN LISTS ARGN)
        string(APPEND globals " ${symbol};")
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports.map)
    if(globals)
        file(WRITE ${script} "{ global:${globals} local: *; };\n")
    else()
        file(WRITE ${script} "{ local: *; };\n")
    endif()
    target_link_options(${target} PRIVATE LINKER:--version-script=${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
