# CLAP from a plug-in target of the family, beside its VST3 and LV2: clap-juce-extensions
# (third_party, vendored unchanged) wraps the target's shared code, which every format links, so
# the framework is not compiled again. Our own entry stands in front of the wrapper's
# (product/ClapEntry.cpp says why): choices stepped, meters read-only, a bypass switch that runs
# the processor's bypass path, as in the other formats.
#
#   quill_add_clap(TARGET CLAP_ID id CLAP_FEATURES feature... [URL url])
# gives the target TARGET_CLAP and TARGET_artefacts/<config>/CLAP/<product name>.clap.

add_subdirectory(${PROJECT_SOURCE_DIR}/third_party/clap-juce-extensions
                 ${CMAKE_BINARY_DIR}/clap-juce-extensions EXCLUDE_FROM_ALL)

function(quill_add_clap target)
    cmake_parse_arguments(ARG "" "CLAP_ID;URL" "CLAP_FEATURES" ${ARGN})
    clap_juce_extensions_plugin(TARGET ${target}
        CLAP_ID "${ARG_CLAP_ID}"
        CLAP_FEATURES ${ARG_CLAP_FEATURES}
        CLAP_MANUAL_URL "${ARG_URL}"
        CLAP_SUPPORT_URL "${ARG_URL}"
        # A choice's values are its indexes, so that the entry can step it.
        CLAP_USE_JUCE_PARAMETER_RANGES DISCRETE)

    # The wrapper's entry is renamed at its compile; its call to createPluginFilter() goes through
    # ours, which so learns the processor the wrapper made.
    set(entry ${target}_clap_entry)
    target_compile_definitions(${target}_CLAP PRIVATE clap_entry=quill_wrapped_clap_entry)
    add_library(${entry} OBJECT ${PROJECT_SOURCE_DIR}/product/ClapEntry.cpp)
    target_include_directories(${entry} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${entry} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_link_libraries(${entry} PRIVATE clap_juce_extensions)
    set_target_properties(${entry} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        CXX_VISIBILITY_PRESET hidden)
    quill_warnings(${entry})
    target_link_libraries(${target}_CLAP PRIVATE ${entry})
    target_link_options(${target}_CLAP PRIVATE LINKER:--wrap=_Z18createPluginFilterv)
    # Hosts look for clap_entry; nothing else leaves the module, the wrapper's renamed entry least.
    # A Windows DLL exports only what is marked: the wrapper's entry goes unmarked.
    if(WIN32)
        target_compile_definitions(${target}_CLAP PRIVATE CLAP_EXPORT=)
        return()
    endif()
    set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}_clap_exports.map)
    file(WRITE ${exports} "{ global: clap_entry; local: *; };\n")
    target_link_options(${target}_CLAP PRIVATE LINKER:--version-script=${exports})
    set_property(TARGET ${target}_CLAP APPEND PROPERTY LINK_DEPENDS ${exports})
endfunction()
