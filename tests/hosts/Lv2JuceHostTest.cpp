// The LV2 bundle loaded through the framework's LV2 hosting.

#include "HostTestSupport.h"
#include "tests/golden/ParameterDump.h"

#include <vector>

using namespace Quill::HostTest;

namespace
{

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::PluginDescription* description = nullptr)
{
    return loadPlugin (Format::lv2, description);
}

TEST (Lv2JuceHost, DescribesTheProduct)
{
    juce::PluginDescription description;
    const auto plugin = loadLv2 (&description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Ferrovox");
    EXPECT_EQ (description.manufacturerName, "Quillmore");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    // The framework's LV2 plug-in wrapper fails on unconnected side-chain ports: ours has none.
    EXPECT_EQ (plugin->getBusCount (true), 1);
}

// An LV2 parameter is a number with a range, a default and named values for choices: the
// framework's host writes texts of its own, names parameters by URI and symbol, and lists them
// by name.
const Quill::ParameterDump::Reading lv2Reading { "lv2",
                                                 { "name", "choices" },
                                                 { "id", "steps", "flags", "category", "label", "default", "at 0", "at 1/4",
                                                   "at 1/2", "at 3/4", "at 1" } };

TEST (Lv2JuceHost, ParametersMatchTheGoldenDump)
{
    const auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);
    Quill::ParameterDump::expectMatchesGolden (Quill::ParameterDump::dumpOf (Quill::ParameterDump::inGoldenOrder (*plugin)), lv2Reading);

    // Besides them only the host's bypass, the wrapper's "enabled" port.
    ASSERT_NE (plugin->getBypassParameter(), nullptr);
    EXPECT_EQ (plugin->getParameters().size(), Quill::ParameterDump::numParametersInGolden() + 1);
}

struct Lv2DelayCase
{
    const char* name;
    bool bypassed;
};

class Lv2JuceDelay : public ::testing::TestWithParam<Lv2DelayCase>
{
};

TEST_P (Lv2JuceDelay, ImpulseComesOut32SamplesLateAndLatencyIsReported)
{
    const auto plugin = loadLv2();
    ASSERT_NE (plugin, nullptr);

    // Bypassed at full mix: only the bypass path gives the exact delayed dry signal then. The
    // framework's LV2 host bypasses through the plug-in's "enabled" port, offered as the bypass
    // parameter (its processBlockBypassed alone runs the plug-in as usual), and forgets a bypass
    // set before preparation.
    if (! GetParam().bypassed)
        setParameter (*plugin, "Mix", 0.0f);
    plugin->prepareToPlay (sampleRate, blockSize);
    if (GetParam().bypassed)
    {
        ASSERT_NE (plugin->getBypassParameter(), nullptr);
        plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    }

    std::vector<float> out[2];
    for (int block = 0; block < 2; ++block)
    {
        auto buffer = makeBuffer<float> (*plugin, blockSize);
        if (block == 0)
        {
            buffer.setSample (0, 10, 0.5f);
            buffer.setSample (1, 10, -0.25f);
        }
        juce::MidiBuffer midi;
        if (GetParam().bypassed)
            plugin->processBlockBypassed (buffer, midi);
        else
            plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[ch].insert (out[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        pumpMessages (10);
    }

    // The hosted LV2 learns the latency from its port, written during the first block.
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    const float values[2] = { 0.5f, -0.25f };
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 2 * blockSize; ++n)
            ASSERT_EQ (out[ch][(size_t) n], n == 10 + latency ? values[ch] : 0.0f) << "channel " << ch << " sample " << n;
}

INSTANTIATE_TEST_SUITE_P (Routes, Lv2JuceDelay,
                          ::testing::Values (Lv2DelayCase { "Processed", false }, Lv2DelayCase { "BypassParameter", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
