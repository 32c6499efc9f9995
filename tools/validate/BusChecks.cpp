// Non-main buses switched off and on again.

#include "Audio.h"
#include "Checks.h"

namespace Quill::Validate::Checks
{

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// A missing bus still gets a name, with empty quotes.
std::string busName (juce::AudioProcessor& processor, bool isInput, int index)
{
    const auto* bus = processor.getBus (isInput, index);
    return std::string (isInput ? "input" : "output") + " bus " + std::to_string (index) + " \""
           + (bus != nullptr ? bus->getName().toStdString() : std::string()) + "\"";
}

// Prepares in the current layout and processes noise through every channel it has.
void processInLayout (juce::AudioPluginInstance& plugin, std::mt19937& rng, const std::string& layout)
{
    prepare (plugin, rate, block);
    juce::AudioBuffer<float> buffer (bufferChannels (plugin), block);
    // Four blocks whose positions follow on, so the noise runs continuously across them.
    for (int b = 0; b < 4; ++b)
    {
        fillInput (plugin, buffer, Signal::noise, (juce::int64) b * block, rate, rng);
        process (plugin, buffer);
        if (const auto bad = findBadOutput (plugin, buffer, true))
            throw CheckFailure (*bad + " (" + layout + ")");
    }
    // Leaves the plug-in released, so the next layout change in buses happens between release and
    // the next prepare.
    plugin.releaseResources();
}
} // namespace

void buses (CheckContext& context)
{
    auto plugin = context.create();
    const auto original = plugin->getBusesLayout();
    int switched = 0;

    for (const bool isInput : { true, false })
        for (int index = 1; index < plugin->getBusCount (isInput); ++index)
        {
            const auto name = busName (*plugin, isInput, index);
            for (const bool enabled : { false, true })
            {
                // Each variant starts from the original layout, so only one bus differs from it at
                // a time.
                auto layout = original;
                auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
                sets.getReference (index) = enabled ? original.getChannelSet (isInput, index) : juce::AudioChannelSet::disabled();
                // A bus that was disabled in the original layout has no channel set to return to,
                // so enabling it uses its default layout.
                if (enabled && original.getChannelSet (isInput, index).isDisabled())
                    sets.getReference (index) = plugin->getBus (isInput, index)->getDefaultLayout();

                // A refused layout is noted and skipped, not failed.
                if (! plugin->checkBusesLayoutSupported (layout))
                {
                    context.note ("refuses " + name + (enabled ? " enabled" : " disabled"));
                    continue;
                }
                require (plugin->setBusesLayout (layout), name + ": the layout it accepts cannot be set");
                processInLayout (*plugin, context.rng, name + (enabled ? " enabled" : " disabled"));
                ++switched;
            }
        }

    // Restored after every variant has run, and then compared and processed once more.
    require (plugin->setBusesLayout (original), "the original layout cannot be restored");
    require (plugin->getBusesLayout() == original, "the restored layout is not the original one");
    processInLayout (*plugin, context.rng, "original layout restored");
    context.note (switched == 0 ? std::string ("no buses besides the main ones")
                                : std::to_string (switched) + " layouts with non-main buses switched");
}

} // namespace Quill::Validate::Checks
