// The CLAP as a DAW sees it, hosted through the format's C interface (tools/plugin-host), held to
// the golden parameter set and to what the VST3 offers, so that nothing here restates the
// parameter table.

#include "ClapPluginFormat.h"
#include "HostTestSupport.h"
#include "tests/golden/ParameterDump.h"

#include <cmath>
#include <vector>

using namespace Quill::HostTest;

namespace
{

std::unique_ptr<juce::AudioPluginInstance> loadClap (juce::PluginDescription* description = nullptr)
{
    return loadPlugin (Format::clap, description);
}

// The parameters the plug-in's code makes: the VST3 wrapper adds its bypass switch and program
// selector after them, our CLAP entry its bypass switch.
constexpr int vst3WrapperParameters = 2;
constexpr int clapEntryParameters = 1;

// The framework's VST3 wrapper gives each parameter the hash of its ID, cut to 31 bits for hosts
// that cannot take more (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS); the CLAP wrapper the whole hash.
constexpr juce::uint32 vst3IdMask = 0x7fffffff;

TEST (ClapHost, DescribesTheProduct)
{
    juce::PluginDescription description;
    const auto plugin = loadClap (&description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (Quill::Hosting::clapPluginId (description), "com.quillmore.ferrovox");
    EXPECT_EQ (description.category, "audio-effect compressor limiter stereo mono");
    EXPECT_EQ (description.name, "Ferrovox");
    EXPECT_EQ (description.manufacturerName, "Quillmore");
    EXPECT_EQ (description.version, "3.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());

    // The same buses as the VST3's, in the same order, with the same names and layouts.
    const auto vst3 = loadPlugin (Format::vst3);
    ASSERT_NE (vst3, nullptr);
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (plugin->getBusCount (isInput), vst3->getBusCount (isInput));
        for (int i = 0; i < plugin->getBusCount (isInput); ++i)
        {
            EXPECT_EQ (plugin->getBus (isInput, i)->getName(), vst3->getBus (isInput, i)->getName());
            EXPECT_EQ (plugin->getBus (isInput, i)->getCurrentLayout(), vst3->getBus (isInput, i)->getCurrentLayout());
        }
    }
}

// Through the CLAP the names, defaults, steps and texts are the processor's own; the format
// numbers its parameters and our entry sets the flags a CLAP host sees.
const Quill::ParameterDump::Reading clapReading = Quill::ParameterDump::wrapperReading ("clap");

TEST (ClapHost, ParametersMatchTheGoldenDump)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    const int numProduct = Quill::ParameterDump::numParametersInGolden();
    ASSERT_EQ (plugin->getParameters().size(), numProduct + clapEntryParameters);
    Quill::ParameterDump::expectMatchesGolden (
        Quill::ParameterDump::dumpOf (Quill::ParameterDump::inHostOrder (*plugin, numProduct)), clapReading);
}

// The same numbers as the VST3's, in full where the VST3 cuts them to 31 bits; the host's
// bypass switch last, as the VST3 has one.
TEST (ClapHost, NumbersParametersAsTheVst3AndOffersItsBypassLast)
{
    const auto clap = loadClap();
    const auto vst3 = loadPlugin (Format::vst3);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);

    const auto& clapParameters = clap->getParameters();
    const auto& vst3Parameters = vst3->getParameters();
    const int count = vst3Parameters.size() - vst3WrapperParameters;
    ASSERT_EQ (count, Quill::ParameterDump::numParametersInGolden());
    ASSERT_EQ (clapParameters.size(), count + clapEntryParameters);
    for (int i = 0; i < count; ++i)
    {
        auto& c = *dynamic_cast<juce::HostedAudioProcessorParameter*> (clapParameters[i]);
        auto& v = *dynamic_cast<juce::HostedAudioProcessorParameter*> (vst3Parameters[i]);
        const auto name = v.getName (1024);
        SCOPED_TRACE (name.toStdString());
        const auto clapId = (juce::uint32) c.getParameterID().getLargeIntValue();
        EXPECT_EQ (clapId, (juce::uint32) name.hashCode()) << "the ID is the hash of the name, which is the parameter's ID";
        EXPECT_EQ (clapId & vst3IdMask, (juce::uint32) v.getParameterID().getLargeIntValue());
    }

    auto* bypass = clapParameters[count];
    EXPECT_EQ (bypass, clap->getBypassParameter());
    EXPECT_EQ (bypass->getName (1024), vst3->getBypassParameter()->getName (1024));
    EXPECT_EQ (bypass->getCurrentValueAsText(), "Off");
    EXPECT_TRUE (bypass->isDiscrete());
}

TEST (ClapHost, ReportsLatencyOncePrepared)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    plugin->releaseResources();
    plugin->prepareToPlay (44100.0, 256);
    EXPECT_EQ (plugin->getLatencySamples(), latency);
}

// ---------------------------------------------------------------------------------------------
// State: the bytes the processor writes, and the same bytes in either format.

// Sets each parameter and lets one block carry the changes to the plug-in.
void applySettings (juce::AudioPluginInstance& plugin)
{
    setAwayFromDefaults (plugin);
    plugin.prepareToPlay (sampleRate, blockSize);
    auto buffer = makeBuffer<float> (plugin, blockSize);
    juce::MidiBuffer midi;
    plugin.processBlock (buffer, midi);
    pumpMessages();
}

std::vector<juce::String> currentTexts (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::String> texts;
    for (const auto& s : settingsAwayFromDefaults)
        texts.push_back (findParameter (plugin, s.name)->getCurrentValueAsText());
    return texts;
}

TEST (ClapHost, SavesTheProcessorsOwnBytes)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // The processor's envelope, untouched: magic, length, the XML text, a zero byte.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (std::string (static_cast<const char*> (state.getData()), 4), "VC2!");
    juce::uint32 length = 0;
    state.copyTo (&length, 4, sizeof (length));
    EXPECT_EQ (length, state.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (state.getData())[state.getSize() - 1], '\0');
    EXPECT_TRUE (savedPluginXml (*plugin).startsWith ("<OK><PARAM id=\"Attack\" value=\"0.5\"/>"));

    // The VST3 wraps the very same bytes.
    const auto vst3 = loadPlugin (Format::vst3);
    ASSERT_NE (vst3, nullptr);
    EXPECT_EQ (pluginState (*vst3), state);
}

struct RoundTrip
{
    const char* name;
    Format from, to;
};

class StateBetweenFormats : public ::testing::TestWithParam<RoundTrip>
{
};

TEST_P (StateBetweenFormats, LoadsTheOthersStateByteForByte)
{
    const auto source = loadPlugin (GetParam().from);
    const auto target = loadPlugin (GetParam().to);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);
    applySettings (*source);

    const auto saved = pluginState (*source);
    ASSERT_GT (saved.getSize(), 0u);
    EXPECT_TRUE (savedPluginXml (*source).contains ("<PARAM id=\"Thresh\" value=\"0.2"));

    restorePluginState (*target, saved);
    pumpMessages();
    EXPECT_EQ (pluginState (*target), saved);
    EXPECT_EQ (currentTexts (*target), currentTexts (*source));
}

INSTANTIATE_TEST_SUITE_P (Formats, StateBetweenFormats,
                          ::testing::Values (RoundTrip { "Vst3ToClap", Format::vst3, Format::clap },
                                             RoundTrip { "ClapToVst3", Format::clap, Format::vst3 },
                                             RoundTrip { "ClapToClap", Format::clap, Format::clap }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
