// Saving and restoring the plug-in's state.

#include "Audio.h"
#include "Checks.h"

namespace Quill::Validate::Checks
{

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
// The renders start from a preparation at other settings: the framework's VST3 host passes on a
// preparation only when something changed.
constexpr double renderRate = 44100.0;
constexpr int renderBlock = 256;
constexpr int renderedBlocks = 48;
constexpr int settingsTried = 3;

void processSilence (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (bufferChannels (plugin), block);
    buffer.clear();
    process (plugin, buffer);
    pumpMessages (2);
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// Where two saved states first differ, with the text around it (states are mostly text).
std::string describeDifference (const juce::MemoryBlock& restored, const juce::MemoryBlock& readBack)
{
    const auto* a = static_cast<const char*> (restored.getData());
    const auto* b = static_cast<const char*> (readBack.getData());
    size_t at = 0;
    while (at < restored.getSize() && at < readBack.getSize() && a[at] == b[at])
        ++at;
    const auto context = [at] (const char* data, size_t size) {
        const size_t from = at > 20 ? at - 20 : 0;
        return juce::String::fromUTF8 (data + from, (int) juce::jmin<size_t> (60, size - juce::jmin (size, from)))
            .replace ("\n", " ")
            .toStdString();
    };
    return "the state read back after a restore differs from the one restored at byte " + std::to_string (at) + " of "
           + std::to_string (restored.getSize()) + "/" + std::to_string (readBack.getSize()) + ": restored \""
           + context (a, restored.getSize()) + "\", read back \"" + context (b, readBack.getSize()) + "\"";
}

std::vector<float> renderNoise (juce::AudioPluginInstance& plugin, unsigned seed)
{
    prepare (plugin, renderRate, renderBlock);
    std::mt19937 signal (seed);
    std::vector<float> record;
    juce::AudioBuffer<float> buffer (bufferChannels (plugin), renderBlock);
    for (int b = 0; b < renderedBlocks; ++b)
    {
        // Noise with loud bursts, so that level-dependent settings matter.
        fillInput (plugin, buffer, b % 8 < 4 ? Signal::noise : Signal::fullScaleSine, (juce::int64) b * renderBlock,
                   renderRate, signal);
        process (plugin, buffer);
        appendOutput (plugin, buffer, record);
    }
    return record;
}
} // namespace

void stateRestore (CheckContext& context)
{
    for (int attempt = 0; attempt < settingsTried; ++attempt)
    {
        // The original: used, then set by the host to random values that reach the plug-in.
        auto original = context.create();
        prepare (*original, rate, block);
        processSilence (*original);
        randomiseParameters (automatableParameters (*original), context.rng, true);
        processSilence (*original);
        const auto state = saveState (*original);
        require (state.getSize() > 0, "the plug-in saves an empty state");

        // A fresh instance, used like the original, then given the state.
        auto restored = context.create();
        prepare (*restored, rate, block);
        processSilence (*restored);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (5);
        const auto readBack = saveState (*restored);
        require (readBack == state, describeDifference (state, readBack));
        processSilence (*restored);

        const auto seed = context.options.seed + (unsigned) attempt;
        const auto expected = renderNoise (*original, seed);
        const auto got = renderNoise (*restored, seed);
        const auto at = firstDifference (expected, got);
        if (at >= 0)
            throw CheckFailure ("the restored instance renders other audio than the original, first at sample "
                                + std::to_string (at) + " of " + std::to_string (expected.size()) + " ("
                                + juce::String (expected[(size_t) at], 9, true).toStdString() + " against "
                                + juce::String (got[(size_t) at], 9, true).toStdString() + ")");
    }
    context.note (std::to_string (settingsTried) + " random settings saved, restored and rendered");
}

} // namespace Quill::Validate::Checks
