# quill_add_framework(TARGET MODULES module...): the framework's modules compiled once per build
# folder, into one static library that every target of the build links: a product's plug-in code,
# its tools and tests, the validator and its test plug-in. The framework's own CMake helpers
# compile a module's sources into each target that links it; linking this library instead, a
# target compiles only its own files (and juce_add_plugin's format wrappers theirs).
#
# Configure it with target_compile_definitions(TARGET PRIVATE ...). Every file that includes the
# framework's headers must see the same configuration, so the library passes all its definitions
# on, with its include folders, except those named JucePlugin_*: a plug-in target defines its own.
include_guard(GLOBAL)

function(quill_add_framework target)
    cmake_parse_arguments(ARG "" "" "MODULES" ${ARGN})
    list(TRANSFORM ARG_MODULES PREPEND juce::)

    add_library(${target} STATIC)
    target_link_libraries(${target}
        PRIVATE
            ${ARG_MODULES}
        PUBLIC
            # Debian's framework decodes images with the system libpng and libjpeg.
            juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_compile_definitions(${target}
        INTERFACE $<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,EXCLUDE,^JucePlugin_>)
    target_include_directories(${target}
        INTERFACE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>)
    # The C libraries the framework bundles for hosting LV2 (serd, sord, lilv, sratom) mark their
    # functions for export; nothing of the framework leaves a program or plug-in that links it.
    # (A static library that links this one must do so publicly to pass the option on.)
    target_link_options(${target} INTERFACE "LINKER:--exclude-libs,$<TARGET_FILE_NAME:${target}>")

    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()
