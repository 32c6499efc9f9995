// The VST3 bundle as a DAW sees it, loaded through the framework's VST3 hosting.

#include "HostTestSupport.h"
#include "tests/golden/ParameterDump.h"

#include <cmath>
#include <vector>

using namespace Quill::HostTest;

namespace
{
// Thin wrapper so every test loads the VST3 build the same way; when a description is passed, the
// caller reads the product's details from it after loading.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::PluginDescription* description = nullptr)
{
    return loadPlugin (Format::vst3, description);
}

// Prepares with the shared sampleRate and blockSize used throughout this file, so the buffers
// built later match what the plug-in was prepared for.
void prepare (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    // The hosted VST3 learns a latency set during preparation through its message loop.
    pumpMessages();
}

// Works for float and double buffers alike. The MIDI buffer is always empty because the product
// neither accepts nor produces MIDI. With bypassed set, the host's bypass path runs instead of
// normal processing.
template <typename Sample>
void runBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<Sample>& buffer, bool bypassed = false)
{
    juce::MidiBuffer midi;
    if (bypassed)
        plugin.processBlockBypassed (buffer, midi);
    else
        plugin.processBlock (buffer, midi);
}

// ---------------------------------------------------------------------------------------------

TEST (Vst3Host, DescribesTheProduct)
{
    juce::PluginDescription description;
    const auto plugin = loadVst3 (&description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Ferrovox");
    EXPECT_EQ (description.manufacturerName, "Quillmore");
    EXPECT_EQ (description.version, "3.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (plugin->getName(), "Ferrovox");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);

    // Two inputs (main and sidechain) and one output; the loop below indexes buses by these
    // counts.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    // Each entry names one bus by direction and index. The name is also streamed into failure
    // messages, so a failing check says which bus it was.
    const struct
    {
        bool isInput;
        int index;
        const char* name;
    } buses[] = { { true, 0, "Input" }, { false, 0, "Output" }, { true, 1, "Sidechain" } };
    for (const auto& b : buses)
    {
        const auto* bus = plugin->getBus (b.isInput, b.index);
        ASSERT_NE (bus, nullptr) << b.name;
        EXPECT_EQ (bus->getName(), b.name);
        EXPECT_TRUE (bus->isEnabled()) << b.name;
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo()) << b.name;
    }
}

TEST (Vst3Host, ReportsLatencyOncePrepared)
{
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), latency);

    // A second preparation with other settings keeps the same latency.
    plugin->releaseResources();
    // Different settings from the first preparation, released first so the plug-in is prepared
    // afresh rather than on top of the old state.
    plugin->prepareToPlay (44100.0, 256);
    // Same reason as in prepare: the latency only reaches the host once messages are pumped.
    pumpMessages();
    EXPECT_EQ (plugin->getLatencySamples(), latency);
}

// ---------------------------------------------------------------------------------------------
// Processed and bypassed audio: HostDelayTest.cpp, for every format that offers them.

TEST (Vst3Host, FullMixReshapesAnImpulse)
{
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);
    auto buffer = makeBuffer<float> (*plugin, blockSize);
    // A single impulse of 0.5 at sample 10 on the first channel; everything else in the buffer
    // starts at zero.
    buffer.setSample (0, 10, 0.5f);
    runBlock (*plugin, buffer);

    // The oversampling filters spread the impulse around sample 42.
    int nonZero = 0;
    // More than one non-zero sample shows the impulse was spread out rather than merely moved.
    for (int n = 0; n < blockSize; ++n)
        nonZero += buffer.getSample (0, n) != 0.0f ? 1 : 0;
    EXPECT_GT (nonZero, 1);
    // A pure delay would put exactly 0.5 at 10 + latency. With the full mix, the value there must
    // differ.
    EXPECT_NE (buffer.getSample (0, 10 + latency), 0.5f);
}

// ---------------------------------------------------------------------------------------------
// Parameters

// Through the VST3 the texts are the processor's own. The format numbers its parameters (from
// the parameter IDs) and has no meta flag or meter category; the wrapper offers the meter to
// hosts as not automatable.
const Quill::ParameterDump::Reading vst3Reading = Quill::ParameterDump::wrapperReading ("vst3");

TEST (Vst3Host, ParametersMatchTheGoldenDump)
{
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    // The plug-in may expose more parameters than the golden dump lists (the wrapper adds its
    // own), hence at least, not equal. Only the first numProduct in host order are dumped.
    const int numProduct = Quill::ParameterDump::numParametersInGolden();
    ASSERT_GE (plugin->getParameters().size(), numProduct);
    Quill::ParameterDump::expectMatchesGolden (
        Quill::ParameterDump::dumpOf (Quill::ParameterDump::inHostOrder (*plugin, numProduct)), vst3Reading);
}

TEST (Vst3Host, AfterTheProductsParametersOnlyTheWrappersBypassAndProgram)
{
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    // The host's bypass switch and the program selector, which lists the programs by name.
    const auto& parameters = plugin->getParameters();
    const int numProduct = Quill::ParameterDump::numParametersInGolden();
    // Exactly two entries follow the product's parameters; any other wrapper-added parameter would
    // change this count.
    ASSERT_EQ (parameters.size(), numProduct + 2);
    // The bypass must be the very object the host uses as its bypass parameter, not just one with
    // the same name.
    EXPECT_EQ (parameters[numProduct], plugin->getBypassParameter());
    EXPECT_EQ (parameters[numProduct]->getName (1024), "Bypass");
    EXPECT_EQ (parameters[numProduct]->getCurrentValueAsText(), "Off");
    EXPECT_EQ (parameters[numProduct + 1]->getName (1024), "Program");
    EXPECT_EQ (parameters[numProduct + 1]->getCurrentValueAsText(), "Default");
}

TEST (Vst3Host, ThresholdChangesTheOutputOfAQuietSine)
{
    // A -20 dBFS 1 kHz sine for one second, measured over its second half.
    const auto rmsDecibels = [] (float thresh) {
        // Each call loads a fresh instance so one threshold's state cannot leak into the other
        // measurement. If loading fails, 0.0 is returned, and both expectations below then fail,
        // since 0 dB is far from the sine level.
        auto plugin = loadVst3();
        if (plugin == nullptr)
            return 0.0;
        // Set before preparation, so the threshold is already in place when the first block runs.
        setParameter (*plugin, "Thresh", thresh);
        prepare (*plugin);

        // -20 dBFS as a linear peak: 10^(-1) = 0.1.
        const double amplitude = std::pow (10.0, -20.0 / 20.0);
        double sum = 0.0;
        int counted = 0;
        const int total = (int) sampleRate;
        // Whole blocks of blockSize are processed until one second of samples has been started.
        // The phase uses the running sample index start + n, so the sine stays continuous across
        // block boundaries.
        for (int start = 0; start < total; start += blockSize)
        {
            auto buffer = makeBuffer<float> (*plugin, blockSize);
            for (int n = 0; n < blockSize; ++n)
            {
                const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (start + n) / sampleRate));
                buffer.setSample (0, n, v);
                buffer.setSample (1, n, v);
            }
            runBlock (*plugin, buffer);
            // Only blocks starting in the second half are measured, which leaves the first half
            // for the latency and the gain reduction to settle.
            if (start >= total / 2)
            {
                for (int n = 0; n < blockSize; ++n)
                    sum += (double) buffer.getSample (0, n) * buffer.getSample (0, n);
                counted += blockSize;
            }
        }
        // Mean square over the counted samples, converted to decibels. For example, a mean square
        // of 0.005 gives 10·log10(0.005) ≈ -23.0 dB.
        return 10.0 * std::log10 (sum / counted);
    };

    const double atDefault = rmsDecibels (1.0f);
    const double atLowest = rmsDecibels (0.0f);
    // A threshold of 0 dB leaves the sine close to its own level (RMS -23.0 dB); -48 dB
    // presses it down by well over 10 dB.
    const double sineLevel = -20.0 - 10.0 * std::log10 (2.0);
    EXPECT_NEAR (atDefault, sineLevel, 1.0);
    EXPECT_LT (atLowest, atDefault - 10.0);
}

// ---------------------------------------------------------------------------------------------
// Programs

TEST (Vst3Host, ListsTheNineFactoryPrograms)
{
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    const char* const names[] = { "Default", "Slight Punch", "Smack", "Tough Limit", "Sticky Glue",
                                  "Vocal Tamer", "Drum Group Tamer", "Snare Drum", "Bass Drum" };
    // The count is asserted first so the loop below never asks for a program index the plug-in
    // does not have.
    ASSERT_EQ (plugin->getNumPrograms(), (int) std::size (names));
    for (int i = 0; i < (int) std::size (names); ++i)
        EXPECT_EQ (plugin->getProgramName (i), names[i]) << "program " << i;
}

// The framework's VST3 host does not update its own parameter values from the changes a plug-in
// makes itself, so what a program did is read from the plug-in's saved state.
TEST (Vst3Host, RecallsAProgramOnlyAfterTheFirstProcessedBlock)
{
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin);

    // The first program change after preparation is taken for the host restoring a project.
    plugin->setCurrentProgram (3);
    pumpMessages();
    // Still the defaults: the program was not applied.
    EXPECT_EQ (savedValue (*plugin, "Mode"), 0.0f);
    EXPECT_EQ (savedValue (*plugin, "Thresh"), 1.0f);

    auto buffer = makeBuffer<float> (*plugin, blockSize);
    // One processed block ends the period in which a program change is treated as a project
    // restore, so the same change below takes effect.
    runBlock (*plugin, buffer);
    plugin->setCurrentProgram (3);
    pumpMessages();
    // The host-side program index follows the change, even though the parameter values have to be
    // read from the saved state.
    EXPECT_EQ (plugin->getCurrentProgram(), 3);

    const struct
    {
        const char* name;
        float value;
        const char* text;
    } expected[] = {
        { "Mode", 1.0f, "Lim" },
        { "Thresh", 0.34625f, "-31.3 dB" },
        { "Release", 1.0f, "2.50 s" },
        { "Attack", 0.0f, "10.0 ms" },
        { "Input", 0.508082f, "0.39 dB" },
        { "MakeUp", 0.5f, "0.00 dB" },
        { "VU Mode", 1.0f, "GR" },
        { "Mix", 1.0f, "100.0 %" },
    };
    for (const auto& e : expected)
    {
        const float saved = savedValue (*plugin, e.name);
        EXPECT_EQ (saved, e.value) << e.name;
        auto* p = findParameter (*plugin, e.name);
        ASSERT_NE (p, nullptr) << e.name;
        // A choice is saved as its index; the host's value is normalised.
        const float normalised = std::string (e.name) == "VU Mode" ? saved / 2.0f : saved;
        EXPECT_EQ (p->getText (normalised, 1024), e.text) << e.name;
    }
}

// ---------------------------------------------------------------------------------------------
// State

TEST (Vst3Host, RestoredStateRendersTheSameAudio)
{
    const auto original = loadVst3();
    ASSERT_NE (original, nullptr);
    // Pumping afterwards lets the changes settle before the state is saved.
    setAwayFromDefaults (*original);
    pumpMessages();

    juce::MemoryBlock state;
    original->getStateInformation (state);
    // An empty block would make the restore below meaningless.
    ASSERT_GT (state.getSize(), 0u);

    const auto restored = loadVst3();
    // The fresh instance keeps its defaults and serves as the baseline that the settings must
    // audibly differ from.
    const auto fresh = loadVst3();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (fresh, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();

    // The restored plug-in saves exactly what the first one saved.
    const auto originalXml = savedPluginXml (*original);
    // Confirms the saved state really carries a non-default threshold, not only that the two saves
    // agree.
    EXPECT_TRUE (originalXml.contains ("<PARAM id=\"Thresh\" value=\"0.2"));
    EXPECT_EQ (savedPluginXml (*restored), originalXml);

    // Each changed setting must show the same display text on the restored instance as on the
    // original.
    for (const auto& s : settingsAwayFromDefaults)
    {
        auto* p = findParameter (*restored, s.name);
        ASSERT_NE (p, nullptr) << s.name;
        EXPECT_EQ (p->getCurrentValueAsText(), findParameter (*original, s.name)->getCurrentValueAsText()) << s.name;
    }

    // All three instances are prepared and fed identical noise: the seed depends only on the block
    // number, 1234 to 1241.
    juce::AudioPluginInstance* const instances[] = { original.get(), restored.get(), fresh.get() };
    std::vector<float> rendered[3];
    for (int k = 0; k < 3; ++k)
    {
        auto& plugin = *instances[k];
        prepare (plugin);
        for (int block = 0; block < 8; ++block)
        {
            auto buffer = makeBuffer<float> (plugin, blockSize);
            fillNoise (buffer, 2, 1234 + block);
            runBlock (plugin, buffer);
            for (int ch = 0; ch < 2; ++ch)
                rendered[k].insert (rendered[k].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + blockSize);
        }
    }

    ASSERT_EQ (rendered[0].size(), rendered[1].size());
    for (size_t i = 0; i < rendered[0].size(); ++i)
        ASSERT_EQ (rendered[0][i], rendered[1][i]) << "sample " << i;
    // Without this, an identical rendering could also come from settings that changed nothing.
    EXPECT_NE (rendered[0], rendered[2]) << "the settings made no audible difference";
}

// ---------------------------------------------------------------------------------------------
// Layouts, negotiated with the hosted instance.

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output, sidechain;
    bool accepted;
};

// Parameterised by LayoutCase; each instance of the suite runs the test below on a new plug-in.
class Vst3Layout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (Vst3Layout, IsAcceptedOrRefused)
{
    const auto& c = GetParam();
    const auto plugin = loadVst3();
    ASSERT_NE (plugin, nullptr);

    // Inputs are added in bus order, main first and sidechain second, matching input bus indices 0
    // and 1.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.input);
    layout.inputBuses.add (c.sidechain);
    layout.outputBuses.add (c.output);

    // The check and the actual change must agree: both succeed or both refuse.
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    EXPECT_EQ (plugin->setBusesLayout (layout), c.accepted);
    if (! c.accepted)
        return;
    EXPECT_EQ (plugin->getBusesLayout(), layout);

    // In an accepted layout the first channel still comes out as the delayed dry signal.
    setParameter (*plugin, "Mix", 0.0f);
    prepare (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), latency);
    auto buffer = makeBuffer<float> (*plugin, blockSize);
    buffer.setSample (0, 10, 0.5f);
    runBlock (*plugin, buffer);
    for (int n = 0; n < blockSize; ++n)
        ASSERT_EQ (buffer.getSample (0, n), n == 10 + latency ? 0.5f : 0.0f) << "sample " << n;
}

const auto mono = juce::AudioChannelSet::mono();
const auto stereo = juce::AudioChannelSet::stereo();
const auto disabled = juce::AudioChannelSet::disabled();
const auto surround = juce::AudioChannelSet::create5point1();
const auto quad = juce::AudioChannelSet::quadraphonic();

// Each case's name becomes the test's suffix. The refused cases are the only ones with a 5.1 or
// quadraphonic bus.
INSTANTIATE_TEST_SUITE_P (Layouts, Vst3Layout,
                          ::testing::Values (LayoutCase { "StereoStereoStereo", stereo, stereo, stereo, true },
                                             LayoutCase { "StereoStereoNoSidechain", stereo, stereo, disabled, true },
                                             LayoutCase { "StereoStereoMonoSidechain", stereo, stereo, mono, true },
                                             LayoutCase { "MonoMonoNoSidechain", mono, mono, disabled, true },
                                             LayoutCase { "MonoMonoStereoSidechain", mono, mono, stereo, true },
                                             LayoutCase { "MonoStereoMonoSidechain", mono, stereo, mono, true },
                                             LayoutCase { "StereoMonoNoSidechain", stereo, mono, disabled, true },
                                             LayoutCase { "SurroundIn", surround, stereo, stereo, false },
                                             LayoutCase { "SurroundOut", stereo, surround, stereo, false },
                                             LayoutCase { "QuadSidechain", stereo, stereo, quad, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
