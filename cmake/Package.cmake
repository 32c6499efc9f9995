# The Debian package, made by CPack from this build (`cpack -G DEB` in the build folder, or
# `cmake --build build --target package`): everything system-wide under /usr. Its install rules
# belong to the component "deb" and stay out of a plain `cmake --install`, which keeps putting
# the per-user layout in place; CPack installs that component alone.
#
# Needs (Debian): dpkg-dev (dpkg-shlibdeps works out the dependencies), help2man, gzip.

string(TOLOWER "${FERROVOX_PRODUCT_NAME}" package_name)
# A checking build makes no package (and its programs would trip their own sanitizers on the way).
if(FERROVOX_SANITIZE)
    return()
endif()

set(package_component deb)
set(package_build "${CMAKE_BINARY_DIR}/package")
set(package_doc "share/doc/${package_name}")
set(packaging_source "${PROJECT_SOURCE_DIR}/packaging/debian")

function(package_install kind)
    install(${kind} ${ARGN} COMPONENT ${package_component} EXCLUDE_FROM_ALL)
endfunction()

# ---------------------------------------------------------------------------------------------
# Plug-ins, programs, manual

package_install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Ferrovox_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
package_install(DIRECTORY "$<TARGET_FILE_DIR:Ferrovox_LV2>" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
# In a folder of the maker's inside /usr/lib/clap, which CLAP hosts search recursively: CPack adds
# ldconfig maintainer scripts for any shared object whose folder or parent folder is /usr/lib, and a
# CLAP is no library for the dynamic loader.
package_install(FILES "$<TARGET_FILE:Ferrovox_CLAP>" DESTINATION lib/clap/${FERROVOX_COMPANY_NAME})
package_install(PROGRAMS "$<TARGET_FILE:Ferrovox_Standalone>" DESTINATION bin)

set(command_line_tools)
foreach(tool IN ITEMS ferrovox-render lv2-render quill-validate)
    if(TARGET ${tool})
        list(APPEND command_line_tools ${tool})
        package_install(TARGETS ${tool} RUNTIME DESTINATION bin)
    endif()
endforeach()

if(TARGET manual)
    package_install(FILES "${CMAKE_BINARY_DIR}/docs/manual/${FERROVOX_PRODUCT_NAME}.pdf" DESTINATION ${package_doc})
endif()

# ---------------------------------------------------------------------------------------------
# Manual pages, made from each tool's own --help so that they never say anything else

find_program(FERROVOX_HELP2MAN help2man)
find_program(FERROVOX_GZIP gzip)
set(man_summary_ferrovox-render "render audio files through the Ferrovox tube compressor")
set(man_summary_lv2-render "render an audio file through an LV2 effect plug-in")
set(man_summary_quill-validate "check a VST3, LV2 or CLAP plug-in the way a DAW uses it")

set(man_pages)
if(FERROVOX_HELP2MAN AND FERROVOX_GZIP)
    foreach(tool IN LISTS command_line_tools)
        set(page "${package_build}/man/${tool}.1")
        add_custom_command(
            OUTPUT "${page}.gz"
            COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_build}/man"
            COMMAND "${FERROVOX_HELP2MAN}" --no-info --section=1 --version-string=${FERROVOX_VERSION}
                    "--name=${man_summary_${tool}}" --output=${page} "$<TARGET_FILE:${tool}>"
            COMMAND "${FERROVOX_GZIP}" -9nf "${page}"
            DEPENDS ${tool}
            COMMENT "Writing the manual page of ${tool} from its --help"
            VERBATIM)
        list(APPEND man_pages "${page}.gz")
    endforeach()
    # The Standalone has no command line to describe: its page is written by hand.
    add_custom_command(
        OUTPUT "${package_build}/man/${FERROVOX_PRODUCT_NAME}.1.gz"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_build}/man"
        COMMAND "${CMAKE_COMMAND}" -E copy "${packaging_source}/${FERROVOX_PRODUCT_NAME}.1" "${package_build}/man/"
        COMMAND "${FERROVOX_GZIP}" -9nf "${package_build}/man/${FERROVOX_PRODUCT_NAME}.1"
        DEPENDS "${packaging_source}/${FERROVOX_PRODUCT_NAME}.1"
        VERBATIM)
    list(APPEND man_pages "${package_build}/man/${FERROVOX_PRODUCT_NAME}.1.gz")
    package_install(FILES ${man_pages} DESTINATION share/man/man1)
else()
    message(WARNING "The package's manual pages need help2man and gzip (bash tools/setup.sh installs them).")
endif()

# ---------------------------------------------------------------------------------------------
# Desktop entry, icons, copyright, changelog

set(icon_theme "${package_build}/icons")
set(icon_python /usr/bin/python3)
add_custom_command(
    OUTPUT "${icon_theme}/256x256/apps/${package_name}.png"
    COMMAND "${icon_python}" "${PROJECT_SOURCE_DIR}/tools/artwork/desktop_icons.py" "${icon_theme}" ${package_name}
    DEPENDS "${PROJECT_SOURCE_DIR}/tools/artwork/desktop_icons.py" "${PROJECT_SOURCE_DIR}/tools/artwork/common.py"
            "${PROJECT_SOURCE_DIR}/tools/artwork/artlib.py"
    COMMENT "Drawing the desktop icons"
    VERBATIM)
package_install(DIRECTORY "${icon_theme}/" DESTINATION share/icons/hicolor)
package_install(FILES "${packaging_source}/${package_name}.desktop" DESTINATION share/applications)
package_install(FILES "${packaging_source}/copyright" DESTINATION ${package_doc})

configure_file("${packaging_source}/changelog.in" "${package_build}/changelog" @ONLY)
add_custom_command(
    OUTPUT "${package_build}/changelog.gz"
    COMMAND "${FERROVOX_GZIP}" -9nkf "${package_build}/changelog"
    DEPENDS "${package_build}/changelog"
    VERBATIM)
package_install(FILES "${package_build}/changelog.gz" DESTINATION ${package_doc})

add_custom_target(package_files ALL DEPENDS ${man_pages} "${icon_theme}/256x256/apps/${package_name}.png" "${package_build}/changelog.gz")

# Debian ships binaries without symbol tables or the compiler's notes; the bundles are copied
# as folders, so their modules are stripped here together with the programs, by the strip of the
# toolchain (a cross build's is the target's).
package_install(CODE "set(package_strip \"${CMAKE_STRIP}\")")
package_install(CODE [[
    file(GLOB_RECURSE binaries
        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/*"
        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/*.so"
        "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/*.clap")
    foreach(binary IN LISTS binaries)
        execute_process(COMMAND "${package_strip}" --strip-unneeded --remove-section=.comment --remove-section=.note "${binary}"
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "strip failed on ${binary}")
        endif()
    endforeach()
]])

# ---------------------------------------------------------------------------------------------
# CPack

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${FERROVOX_VERSION})
set(CPACK_PACKAGE_VENDOR "${FERROVOX_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${FERROVOX_COMPANY_NAME} <${FERROVOX_COMPANY_EMAIL}>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${package_component})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${package_name})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FERROVOX_COMPANY_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package is for the architecture the build compiles for, which a cross build's is not the
# machine's; dpkg-shlibdeps then looks the programs' libraries up among that architecture's
# (/usr/lib/aarch64-linux-gnu for arm64).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FERROVOX_DEB_ARCHITECTURE})
set(cpack_environment "${package_build}/cpack_environment.cmake")
file(WRITE "${cpack_environment}" "set(ENV{DEB_HOST_ARCH} ${FERROVOX_DEB_ARCHITECTURE})\n")
set(CPACK_PROJECT_CONFIG_FILE "${cpack_environment}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "push-pull tube compressor and limiter (LV2, VST3, CLAP, standalone)")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Ferrovox by Quillmore models a push-pull tube compressor and limiter: an input
saturation stage, oversampled variable-gain tube stages driven by a feedback
side-chain with its own filters, an output stage, make-up gain, a dry/wet mix
and a VU meter.
.
This package holds the LV2, VST3 and CLAP plug-ins, the standalone program
with its desktop entry, the offline renderers ferrovox-render and lv2-render,
the plug-in validator quill-validate, and the manual.")
include(CPack)
