// The CLAP as a DAW sees it, hosted through the format's C interface (tools/plugin-host), held to
// the golden parameter set and to what the VST3 offers, so that nothing here restates the
// parameter table.

#include "ClapPluginFormat.h"
#include "HostTestSupport.h"
#include "product/Parameters.h"
#include "tests/golden/ParameterDump.h"

#include <clap/clap.h>

#include <cmath>
#include <optional>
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

// The flags a CLAP host reads (clap/ext/params.h), as one more line of the dump.
constexpr const char* nativeFlagsKey = "native flags";

std::string nativeFlagsText (uint32_t flags)
{
    const std::pair<uint32_t, const char*> names[] = {
        { CLAP_PARAM_IS_STEPPED, "stepped" },
        { CLAP_PARAM_IS_PERIODIC, "periodic" },
        { CLAP_PARAM_IS_HIDDEN, "hidden" },
        { CLAP_PARAM_IS_READONLY, "read-only" },
        { CLAP_PARAM_IS_BYPASS, "bypass" },
        { CLAP_PARAM_IS_AUTOMATABLE, "automatable" },
        { CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID, "automatable per note" },
        { CLAP_PARAM_IS_AUTOMATABLE_PER_KEY, "automatable per key" },
        { CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL, "automatable per channel" },
        { CLAP_PARAM_IS_AUTOMATABLE_PER_PORT, "automatable per port" },
        { CLAP_PARAM_IS_MODULATABLE, "modulatable" },
        { CLAP_PARAM_REQUIRES_PROCESS, "requires process" },
        { CLAP_PARAM_IS_ENUM, "enum" },
    };
    std::string text;
    for (const auto& [flag, name] : names)
        if ((flags & flag) != 0)
            text += (text.empty() ? "" : ", ") + std::string (name);
    return text.empty() ? "none" : text;
}

Quill::ParameterDump::Dump withNativeFlags (Quill::ParameterDump::Dump dump, const Quill::ParameterDump::Parameters& parameters)
{
    for (size_t i = 0; i < dump.size() && i < parameters.size(); ++i)
        if (const auto flags = Quill::Hosting::clapParameterFlags (*parameters[i]))
            dump[i].lines.emplace_back (nativeFlagsKey, nativeFlagsText (*flags));
    return dump;
}

// Through the CLAP the names, defaults, steps and texts are the processor's own; the format
// numbers its parameters and our entry sets the flags a CLAP host sees.
Quill::ParameterDump::Reading clapReading()
{
    auto reading = Quill::ParameterDump::wrapperReading ("clap");
    reading.ownKeys.insert (nativeFlagsKey);
    return reading;
}

TEST (ClapHost, ParametersMatchTheGoldenDump)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    const int numProduct = Quill::ParameterDump::numParametersInGolden();
    ASSERT_EQ (plugin->getParameters().size(), numProduct + clapEntryParameters);
    const auto parameters = Quill::ParameterDump::inHostOrder (*plugin, numProduct);
    Quill::ParameterDump::expectMatchesGolden (withNativeFlags (Quill::ParameterDump::dumpOf (parameters), parameters), clapReading());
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
    EXPECT_EQ (Quill::Hosting::clapParameterFlags (*bypass), CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE);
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

// The processor's own bytes at the front of a state: the framework's envelope, that is the
// magic, the text's length, the XML text and a zero byte.
juce::MemoryBlock envelopeOf (const juce::MemoryBlock& state)
{
    constexpr size_t headerBytes = 8;
    if (state.getSize() <= headerBytes)
        return {};
    juce::uint32 length = 0;
    state.copyTo (&length, 4, sizeof (length));
    return juce::MemoryBlock (state.getData(), juce::jmin (state.getSize(), headerBytes + length + 1));
}

// What the CLAP keeps after the envelope: its host's bypass switch.
constexpr char bypassTag[] = { 'b', 'y', 'p', 's' };
constexpr size_t bypassTrailerBytes = sizeof (bypassTag) + 1;

TEST (ClapHost, SavesTheProcessorsOwnBytesThenItsBypassSwitch)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    // The processor's envelope, untouched: magic, length, the XML text, a zero byte.
    ASSERT_GT (state.getSize(), 9u + bypassTrailerBytes);
    EXPECT_EQ (std::string (static_cast<const char*> (state.getData()), 4), "VC2!");
    juce::uint32 length = 0;
    state.copyTo (&length, 4, sizeof (length));
    EXPECT_EQ (length, state.getSize() - 9 - bypassTrailerBytes);
    const auto* bytes = static_cast<const char*> (state.getData());
    EXPECT_EQ (bytes[8 + length], '\0');
    EXPECT_TRUE (savedPluginXml (*plugin).startsWith ("<OK><PARAM id=\"Attack\" value=\"0.5\"/>"));

    // Then the switch: "byps" and 0, off.
    EXPECT_EQ (std::string (bytes + 9 + length, sizeof (bypassTag)), std::string (bypassTag, sizeof (bypassTag)));
    EXPECT_EQ (bytes[9 + length + sizeof (bypassTag)], '\0');

    // The VST3 wraps the very same processor bytes.
    const auto vst3 = loadPlugin (Format::vst3);
    ASSERT_NE (vst3, nullptr);
    EXPECT_EQ (pluginState (*vst3), envelopeOf (state));
}

// A project saved with the plug-in bypassed through the host's CLAP switch reopens bypassed;
// a state without the switch (the VST3's, the LV2's, an older version's) leaves it off.
TEST (ClapHost, KeepsItsBypassSwitchInTheState)
{
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    auto buffer = makeBuffer<float> (*plugin, blockSize);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    const auto saved = pluginState (*plugin);
    ASSERT_EQ (saved.getSize(), envelopeOf (saved).getSize() + bypassTrailerBytes);
    EXPECT_EQ (static_cast<const char*> (saved.getData())[saved.getSize() - 1], '\1');

    // The fresh instance's switch is read back from the plug-in, not set by this host.
    const auto reopened = loadClap();
    ASSERT_NE (reopened, nullptr);
    EXPECT_EQ (reopened->getBypassParameter()->getValue(), 0.0f);
    restorePluginState (*reopened, saved);
    EXPECT_EQ (reopened->getBypassParameter()->getValue(), 1.0f);

    // Bypassed, the reopened plug-in passes an impulse through dry, 32 samples late.
    reopened->prepareToPlay (sampleRate, blockSize);
    auto impulse = makeBuffer<float> (*reopened, blockSize);
    impulse.setSample (0, 10, 0.5f);
    reopened->processBlock (impulse, midi);
    EXPECT_EQ (impulse.getSample (0, 10 + latency), 0.5f);

    // An older state, or another format's, has no switch: off.
    const auto vst3 = loadPlugin (Format::vst3);
    ASSERT_NE (vst3, nullptr);
    restorePluginState (*reopened, pluginState (*vst3));
    EXPECT_EQ (reopened->getBypassParameter()->getValue(), 0.0f);
}

struct RoundTrip
{
    const char* name;
    Format from, to;
    std::optional<Format> backTo {};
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
    // The processor's bytes, byte for byte; the CLAP keeps its bypass switch after them.
    EXPECT_EQ (envelopeOf (pluginState (*target)), envelopeOf (saved));
    EXPECT_EQ (currentTexts (*target), currentTexts (*source));

    if (const auto backTo = GetParam().backTo)
    {
        const auto last = loadPlugin (*backTo);
        ASSERT_NE (last, nullptr);
        restorePluginState (*last, pluginState (*target));
        pumpMessages();
        EXPECT_EQ (envelopeOf (pluginState (*last)), envelopeOf (saved));
        EXPECT_EQ (currentTexts (*last), currentTexts (*source));
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, StateBetweenFormats,
                          ::testing::Values (RoundTrip { "Vst3ToClap", Format::vst3, Format::clap },
                                             RoundTrip { "ClapToVst3", Format::clap, Format::vst3 },
                                             RoundTrip { "ClapToClap", Format::clap, Format::clap },
                                             RoundTrip { "Vst3ToClapToVst3", Format::vst3, Format::clap, Format::vst3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------
// The factory programs, as a CLAP host's preset browser finds and loads them.

TEST (ClapHost, ListsTheFactoryProgramsAsPresetsInsideThePlugin)
{
    const auto clap = loadClap();
    const auto vst3 = loadPlugin (Format::vst3);
    ASSERT_NE (clap, nullptr);
    ASSERT_NE (vst3, nullptr);
    const auto presets = Quill::Hosting::clapPresetsOf (*clap);
    ASSERT_EQ ((int) presets.size(), vst3->getNumPrograms());
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, vst3->getProgramName ((int) i));
        EXPECT_EQ (presets[i].loadKey, presets[i].name);
        EXPECT_EQ (presets[i].locationKind, (uint32_t) CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_FALSE (presets[i].hasLocation);
        EXPECT_EQ (presets[i].flags, (uint32_t) CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }
    EXPECT_EQ (clap->getProgramName (3), "Tough Limit");
}

// Each preset loaded through CLAP sets the program's values, on a fresh instance too (no first
// change is swallowed), and the plug-in tells the host it loaded it.
TEST (ClapHost, LoadsEachPresetWithItsProgramsValues)
{
    for (size_t i = 0; i < Quill::factoryPrograms.size(); ++i)
    {
        const auto clap = loadClap();
        ASSERT_NE (clap, nullptr);
        clap->setCurrentProgram ((int) i);
        EXPECT_EQ (clap->getCurrentProgram(), (int) i);
        const juce::String name (Quill::factoryPrograms[i].name);
        EXPECT_EQ (Quill::Hosting::clapLastLoadedPreset (*clap), name);

        const auto values = Quill::programValues (Quill::factoryPrograms[i]);
        for (const auto& control : Quill::controlTable)
        {
            const juce::String id (control.id.data(), control.id.size());
            const auto* parameter = findParameter (*clap, id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_EQ (parameter->getValue(), values[(size_t) control.control]) << name << ": " << id;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// CLAP's thread rules: the host functions the plug-in calls, each on a thread the format allows.

TEST (ClapHost, CallsTheHostOnlyOnTheThreadsCLAPAllows)
{
    Quill::Hosting::takeClapThreadRuleViolations();
    const auto plugin = loadClap();
    ASSERT_NE (plugin, nullptr);
    juce::MidiBuffer midi;

    // Changes while inactive go through a flush on the main thread.
    setParameter (*plugin, "Thresh", 0.3f);
    plugin->prepareToPlay (sampleRate, blockSize);
    for (int block = 0; block < 8; ++block)
    {
        // The meter moves with every processed block.
        auto floats = makeBuffer<float> (*plugin, blockSize);
        fillNoise (floats, 2, block);
        plugin->processBlock (floats, midi);
        setParameter (*plugin, "Input", 0.1f * (float) block);
        pumpMessages (5);
    }
    plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
    plugin->prepareToPlay (sampleRate, blockSize);
    auto doubles = makeBuffer<double> (*plugin, blockSize);
    fillNoise (doubles, 2, 99);
    plugin->processBlock (doubles, midi);
    plugin->processBlockBypassed (doubles, midi);

    // The plug-in's own changes from the main thread: a preset, a restored state.
    plugin->setCurrentProgram (2);
    restorePluginState (*plugin, pluginState (*plugin));
    plugin->processBlock (doubles, midi);
    pumpMessages();
    plugin->releaseResources();

    EXPECT_EQ (Quill::Hosting::takeClapThreadRuleViolations().joinIntoString ("; "), "");
}

} // namespace
