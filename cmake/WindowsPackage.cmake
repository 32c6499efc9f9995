# The Windows release: Ferrovox-<version>-win64.exe, an NSIS installer (packaging/windows/Ferrovox.nsi),
# and Ferrovox-<version>-win64.zip with the same files, made by the target windows_release from
# the files staged by the install rules of the component "windows":
#   VST3/Ferrovox.vst3, CLAP/Ferrovox.clap, Ferrovox/ (Standalone, renderer, manual, licence).
# The manual is the Linux build's (it is drawn and measured there); FERROVOX_MANUAL_PDF names it.
#
# Needs (Debian): nsis.

set(FERROVOX_MANUAL_PDF "${PROJECT_SOURCE_DIR}/build/docs/manual/Ferrovox.pdf" CACHE FILEPATH "The manual the Windows release ships")

set(release_component windows)
set(release_name "${FERROVOX_PRODUCT_NAME}-${FERROVOX_VERSION}-win64")
set(release_stage "${CMAKE_BINARY_DIR}/release-stage")
set(release_files "${FERROVOX_PRODUCT_NAME}")

function(release_install kind)
    install(${kind} ${ARGN} COMPONENT ${release_component} EXCLUDE_FROM_ALL)
endfunction()

release_install(DIRECTORY "$<GENEX_EVAL:$<TARGET_PROPERTY:Ferrovox_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>" DESTINATION VST3)
release_install(FILES "$<TARGET_FILE:Ferrovox_CLAP>" DESTINATION CLAP)
release_install(PROGRAMS "$<TARGET_FILE:Ferrovox_Standalone>" "$<TARGET_FILE:ferrovox-render>" DESTINATION ${release_files})
release_install(FILES "${FERROVOX_MANUAL_PDF}" DESTINATION ${release_files})
release_install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${release_files} RENAME LICENSE.txt)

find_program(FERROVOX_MAKENSIS makensis)
set(installer "${CMAKE_BINARY_DIR}/${release_name}.exe")
set(archive "${CMAKE_BINARY_DIR}/${release_name}.zip")
add_custom_command(
    OUTPUT "${installer}" "${archive}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${release_stage}"
    COMMAND "${CMAKE_COMMAND}" --install "${CMAKE_BINARY_DIR}" --component ${release_component} --prefix "${release_stage}"
    COMMAND "${FERROVOX_MAKENSIS}" -V2 -DVERSION=${FERROVOX_VERSION} "-DCOMPANY=${FERROVOX_COMPANY_NAME}"
            -DWEBSITE=${FERROVOX_COMPANY_WEBSITE} -DSTAGE=${release_stage} -DOUTFILE=${installer}
            "${PROJECT_SOURCE_DIR}/packaging/windows/Ferrovox.nsi"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${archive}"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${release_stage}" "${CMAKE_COMMAND}" -E tar cf "${archive}" --format=zip VST3 CLAP ${release_files}
    DEPENDS Ferrovox_VST3 Ferrovox_CLAP Ferrovox_Standalone ferrovox-render "${FERROVOX_MANUAL_PDF}"
            "${PROJECT_SOURCE_DIR}/packaging/windows/Ferrovox.nsi" "${PROJECT_SOURCE_DIR}/LICENSE"
    COMMENT "Making ${release_name}.exe and ${release_name}.zip"
    VERBATIM)
add_custom_target(windows_release DEPENDS "${installer}" "${archive}")
