#pragma once

#include "ParameterChanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/clap.h>

#include <atomic>

namespace Quill::Clap
{

// The plug-in a CLAP host holds: the vendored wrapper's plug-in behind it, and in front of it
// what the wrapper answers otherwise than the framework's VST3 and LV2 wrappers do:
//
// - A choice is stepped. The wrapper steps only boolean parameters; built with its discrete ranges
//   it reports a choice as its index range, and this adds CLAP_PARAM_IS_STEPPED and _IS_ENUM.
// - A meter is read-only and not automatable, as the VST3 wrapper makes it ("Gain Reduction").
// - The host has a bypass switch that runs the processor's own bypass path, which keeps the
//   latency, as the VST3's "Bypass" parameter and the LV2's "enabled" port do. The wrapper has
//   none: this adds a parameter flagged CLAP_PARAM_IS_BYPASS, kept in the state (BypassState.h).
// - The processor's own parameter changes reach the host as CLAP's thread rules want them
//   (ParameterChanges.h).
// - The factory programs load through the preset-load extension (FactoryPresets.h).
//
// The wrapper's extension functions find the wrapper through the plug-in's plugin_data, which the
// proxy keeps, so every call this does not answer goes straight through.
class PluginProxy
{
public:
    // Takes over the wrapper's plug-in, made by the wrapper's factory with this processor.
    static const clap_plugin* create (const clap_plugin* wrapped, juce::AudioProcessor* processor, const clap_host* host);

private:
    PluginProxy (const clap_plugin* made, juce::AudioProcessor* madeProcessor, const clap_host* clapHost);

    static PluginProxy& from (const clap_plugin* plugin);

    bool ready() const { return processor != nullptr && wrappedParams != nullptr; }
    bool applyBypass (const std::optional<bool>& value);

    template <typename Sample>
    void processBypassed (const clap_process& process, Sample** (*channels) (const clap_audio_buffer&) );

    // clap_plugin
    static bool init (const clap_plugin* plugin);
    static void destroy (const clap_plugin* plugin);
    static clap_process_status process (const clap_plugin* plugin, const clap_process* process);
    static const void* getExtension (const clap_plugin* plugin, const char* id);

    // clap_plugin_params
    static uint32_t count (const clap_plugin* plugin);
    static bool getInfo (const clap_plugin* plugin, uint32_t index, clap_param_info* info);
    static bool getValue (const clap_plugin* plugin, clap_id id, double* value);
    static bool valueToText (const clap_plugin* plugin, clap_id id, double value, char* text, uint32_t size);
    static bool textToValue (const clap_plugin* plugin, clap_id id, const char* text, double* value);
    static void flush (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);

    // clap_plugin_state
    static bool saveState (const clap_plugin* plugin, const clap_ostream* stream);
    static bool loadState (const clap_plugin* plugin, const clap_istream* stream);

    // clap_plugin_preset_load
    static bool loadPreset (const clap_plugin* plugin, uint32_t locationKind, const char* location, const char* loadKey);

    clap_plugin plugin {}; // first: the host's plug-in pointer points here
    const clap_plugin* wrapped = nullptr;
    const clap_host* host = nullptr;
    const clap_plugin_params* wrappedParams = nullptr;
    const clap_plugin_state* wrappedState = nullptr;
    juce::AudioProcessor* processor = nullptr;
    clap_plugin_params params {};
    clap_plugin_state state {};
    clap_plugin_preset_load presetLoad {};
    std::atomic<bool> bypassed { false };
    ParameterChanges changes;
    juce::MidiBuffer noMidi;
};

} // namespace Quill::Clap
