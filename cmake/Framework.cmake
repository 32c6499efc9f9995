# The framework, compiled once for this build folder (shared/cmake/QuillFramework.cmake): the
# plug-in's shared code, the renderer and the other tools, the tests, the validator and its test
# plug-in all link it. Its configuration is the one all of them need.
include(${PROJECT_SOURCE_DIR}/shared/cmake/QuillFramework.cmake)

# The Standalone and the renderer read and write compressed audio through the system codecs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(FERROVOX_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

quill_add_framework(quill_framework MODULES juce_audio_utils juce_gui_extra)
target_compile_definitions(quill_framework PRIVATE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    # Linux studios run on JACK: the Standalone offers it beside ALSA (loaded at run time).
    JUCE_JACK=$<NOT:$<BOOL:${WIN32}>>
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    # The validator and the tests that load our built bundles the way a DAW does.
    JUCE_PLUGINHOST_VST3=$<BOOL:${FERROVOX_BUILD_HOST_TOOLS}>
    JUCE_PLUGINHOST_LV2=$<BOOL:${FERROVOX_BUILD_HOST_TOOLS}>
    # What the modules saw when they were compiled inside the plug-in's shared code: the name of
    # the Standalone's JACK client, and no splash-screen component in the Standalone's window.
    JucePlugin_Name="${FERROVOX_PRODUCT_NAME}"
    JucePlugin_Build_Standalone=1)
target_link_libraries(quill_framework
    PRIVATE juce::juce_recommended_config_flags
    PUBLIC PkgConfig::FERROVOX_CODECS)
