#pragma once

// Loads the built plug-in bundles the way a DAW does, through the hosting layer the tests share
// with quill-validate (tools/plugin-host).

#include "PluginHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace Quill::HostTest
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int latency = 32;
constexpr const char* headlessDisplay = ":65000";

// The framework's hosting needs a message thread: the test's main thread is it.
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    std::filesystem::path home;
};

// Lets the message loop deliver what the hosted plug-in posted (latency and parameter changes).
inline void pumpMessages (int milliseconds = 50)
{
    Hosting::pumpMessages (milliseconds);
}

using Hosting::Format;
using Hosting::formatName;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, juce::PluginDescription* description = nullptr);

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name);

// The value the plug-in itself saves for a parameter (a float's normalised value, a choice's
// index), read from the state the host keeps for it; NaN when absent.
float savedValue (juce::AudioPluginInstance& plugin, const juce::String& id);

// The plug-in's own saved XML inside that state.
juce::String savedPluginXml (juce::AudioPluginInstance& plugin);

// The state bytes the processor itself writes, taken out of what the host keeps (the VST3 host
// wraps them), and a restore of such bytes as the host would hand them to the plug-in.
juce::MemoryBlock pluginState (juce::AudioPluginInstance& plugin);
void restorePluginState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

// Sets a parameter to a normalised value, as a host's automation does.
void setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalised);

// Controls away from their defaults, named as a host shows them, for the state round trips.
struct Setting
{
    const char* name;
    float value;
};

inline constexpr Setting settingsAwayFromDefaults[] = {
    { "Mode", 1.0f },
    { "Link", 0.0f },
    { "Thresh", 0.2f },
    { "Attack", 0.1f },
    { "Release", 0.8f },
    { "MakeUp", 0.6f },
    { "Mix", 0.7f },
    { "SC High", 0.3f },
    { "VU Mode", 1.0f },
};

void setAwayFromDefaults (juce::AudioProcessor& processor);

template <typename Sample>
juce::AudioBuffer<Sample> makeBuffer (const juce::AudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<Sample> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    return buffer;
}

// Deterministic white noise in [-0.5, 0.5) on every main input channel.
template <typename Sample>
void fillNoise (juce::AudioBuffer<Sample>& buffer, int mainChannels, juce::int64 seed)
{
    juce::Random random (seed);
    for (int ch = 0; ch < mainChannels; ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (ch, n, (Sample) (random.nextFloat() - 0.5f));
}

} // namespace Quill::HostTest
