# CLAP from a plug-in target of the family, beside its VST3 and LV2: clap-juce-extensions
# (third_party, vendored unchanged) wraps the target's shared code, which every format links, so
# the framework is not compiled again. Our own entry stands in front of the wrapper's
# (product/clap/PluginProxy.h says why): choices stepped, meters read-only, a bypass switch that
# runs the processor's bypass path and is kept in the state, the processor's own parameter changes
# passed on by CLAP's thread rules, and the factory programs as presets.
#
#   quill_add_clap(TARGET CLAP_ID id CLAP_FEATURES feature... [URL url] [PRESETS source])
#
# PRESETS names the source that lists the factory programs for CLAP's preset discovery
# (product/clap/FactoryPresets.h); without it the plug-in offers no presets.
# gives the target TARGET_CLAP and TARGET_artefacts/<config>/CLAP/<product name>.clap.

add_subdirectory(${PROJECT_SOURCE_DIR}/third_party/clap-juce-extensions
                 ${CMAKE_BINARY_DIR}/clap-juce-extensions EXCLUDE_FROM_ALL)

function(quill_add_clap target)
    cmake_parse_arguments(ARG "" "CLAP_ID;URL;PRESETS" "CLAP_FEATURES" ${ARGN})
    set(misbehaviour_level Ignore)
    set(checking_level Minimal)
    clap_juce_extensions_plugin(TARGET ${target}
        CLAP_MISBEHAVIOUR_HANDLER_LEVEL ${misbehaviour_level}
        CLAP_CHECKING_LEVEL ${checking_level}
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
    set(clap_sources ${PROJECT_SOURCE_DIR}/product/clap)
    if(NOT ARG_PRESETS)
        set(ARG_PRESETS ${clap_sources}/NoFactoryPresets.cpp)
    endif()
    add_library(${entry} OBJECT
        ${ARG_PRESETS}
        ${clap_sources}/ClapEntry.cpp
        ${clap_sources}/FactoryPresets.cpp
        ${clap_sources}/ParameterChanges.cpp
        ${clap_sources}/PluginProxy.cpp)
    target_include_directories(${entry} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES> ${PROJECT_SOURCE_DIR})
    # The proxy names the helper class the wrapper derives from, with the wrapper's own template
    # arguments.
    target_compile_definitions(${entry} PRIVATE
        $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>
        CLAP_MISBEHAVIOUR_HANDLER_LEVEL=${misbehaviour_level}
        CLAP_CHECKING_LEVEL=${checking_level}
        QUILL_CLAP_ID="${ARG_CLAP_ID}")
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
    endif()
    quill_export_only(${target}_CLAP clap_entry)
endfunction()
