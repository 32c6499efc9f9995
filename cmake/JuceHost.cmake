# The framework configured as a plug-in host (VST3 and LV2), for the tests and tools that load
# our built bundles the way a DAW does.
add_library(quill_juce_host STATIC)

target_link_libraries(quill_juce_host
    PRIVATE
        juce::juce_audio_utils
        juce::juce_gui_extra
    PUBLIC
        # Debian's framework decodes images with the system libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags)

target_compile_definitions(quill_juce_host
    PUBLIC
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
    INTERFACE
        $<TARGET_PROPERTY:quill_juce_host,COMPILE_DEFINITIONS>)

target_include_directories(quill_juce_host
    INTERFACE
        $<TARGET_PROPERTY:quill_juce_host,INCLUDE_DIRECTORIES>)

set_target_properties(quill_juce_host PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
