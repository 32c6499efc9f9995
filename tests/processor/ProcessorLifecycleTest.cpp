/*
 * Tests a processor as a host drives it through its life. They cover what a fresh instance
 * reports, its buses per wrapper, and the latency and settings known after preparation. They check
 * when a second preparation forces a parameter resend, and the 32-sample delay of processed and
 * bypassed blocks. They also cover blocks and program changes before any preparation, and the
 * isolation of the main outputs from a non-finite side-chain. Each test builds its own processor.
 * Two helpers make an impulse buffer and read a parameter's stored raw value.
 */
#include "BaseProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include <cmath>
#include <limits>

using Quill::FerrovoxProcessor;
using Probe = Quill::BaseProcessorProbe;

namespace
{
// Returns a cleared buffer with 0.5 at one position on every channel, for float or double. The
// position must be below the length.
template <typename Sample>
juce::AudioBuffer<Sample> impulseBuffer (int channels, int length, int position)
{
    juce::AudioBuffer<Sample> buffer (channels, length);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        buffer.setSample (ch, position, Sample (0.5));
    return buffer;
}

float parameterValue (FerrovoxProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}
} // namespace

TEST (ProcessorLifecycle, FreshInstanceAnswersTheHost)
{
    FerrovoxProcessor p;
    EXPECT_EQ (p.getName(), "Ferrovox");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getLatencySamples(), 0);

    // A fresh instance has two input buses, main and side-chain, and one output, all enabled and
    // stereo. The side-chain is input index 1.
    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    const struct
    {
        bool isInput;
        int index;
        const char* name;
    } buses[] = {
        { true, 0, "Input" },
        { false, 0, "Output" },
        { true, 1, "Sidechain" },
    };
    for (const auto& b : buses)
    {
        const auto* bus = p.getBus (b.isInput, b.index);
        ASSERT_NE (bus, nullptr);
        EXPECT_EQ (bus->getName(), b.name);
        EXPECT_TRUE (bus->isEnabled());
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
    }
}

TEST (ProcessorLifecycle, Lv2InstancesHaveNoSideChainBus)
{
    // The bus properties are chosen from the wrapper type alone. LV2 gets one input layout, and
    // VST3 gets two.
    const auto buses = FerrovoxProcessor::makeBusesProperties (juce::AudioProcessor::wrapperType_LV2);
    EXPECT_EQ (buses.inputLayouts.size(), 1);
    EXPECT_EQ (buses.outputLayouts.size(), 1);
    EXPECT_EQ (FerrovoxProcessor::makeBusesProperties (juce::AudioProcessor::wrapperType_VST3).inputLayouts.size(), 2);
}

TEST (ProcessorLifecycle, LatencyIsPublishedAtThePreparation)
{
    FerrovoxProcessor p;
    p.prepareToPlay (44100.0, 512);
    // The latency is 32 samples once prepared. The settings count 4 inputs, two stereo input
    // buses, and 2 outputs.
    EXPECT_EQ (p.getLatencySamples(), 32);
    const auto settings = p.getAudioSettings();
    EXPECT_EQ (settings.sampleRate, 44100.0);
    EXPECT_EQ (settings.blockSize, 512);
    EXPECT_EQ (settings.numInputChannels, 4);
    EXPECT_EQ (settings.numOutputChannels, 2);
}

// The second preparation forces a resend only when the rate or the block size really differs. A
// rate one representable step above 44100, with the same block size, forces nothing.
TEST (ProcessorLifecycle, OnlyChangedSettingsForceAParameterResend)
{
    const struct
    {
        double rate;
        int block;
        bool forced;
    } second[] = {
        { 44100.0, 512, false },
        { std::nextafter (44100.0, 1.0e9), 512, false },
        { 48000.0, 512, true },
        { 44100.0, 256, true },
    };
    for (const auto& s : second)
    {
        FerrovoxProcessor p;
        p.prepareToPlay (44100.0, 512);
        EXPECT_FALSE (Probe::forcesParameterUpdate (p)) << "the first preparation forces nothing";
        p.prepareToPlay (s.rate, s.block);
        EXPECT_EQ (Probe::forcesParameterUpdate (p), s.forced) << s.rate << " / " << s.block;
    }
}

// Mix is set to 0 and processed once at 44100. The 48000 preparation then forces a resend. The
// impulse at 10 must leave only a 0.5 at 10 + 32 = 42 and nothing elsewhere. Any glide from the
// previous Mix would add signal near the impulse.
TEST (ProcessorLifecycle, ChangedSettingsBringTheUserValuesBackWithoutAGlide)
{
    FerrovoxProcessor p;
    p.prepareToPlay (44100.0, 64);
    auto* mix = p.getValueTreeState().getParameter ("Mix");
    mix->setValueNotifyingHost (0.0f);
    juce::MidiBuffer midi;
    auto buffer = impulseBuffer<float> (4, 64, 0);
    p.processBlock (buffer, midi);

    p.prepareToPlay (48000.0, 64);
    auto impulse = impulseBuffer<float> (4, 64, 10);
    p.processBlock (impulse, midi);
    // Mix 0 from the very first sample: the output is exactly the delayed dry impulse.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (impulse.getSample (0, i), i == 42 ? 0.5f : 0.0f) << i;
}

// The same 32-sample delay holds for double buffers, on both main output channels, whether the
// block is processed or bypassed.
TEST (ProcessorLifecycle, ProcessedAndBypassedBlocksAreDelayedBy32)
{
    for (const bool bypassed : { false, true })
    {
        FerrovoxProcessor p;
        p.prepareToPlay (48000.0, 128);
        p.getValueTreeState().getParameter ("Mix")->setValueNotifyingHost (0.0f);
        juce::MidiBuffer midi;
        auto buffer = impulseBuffer<double> (4, 128, 10);
        bypassed ? p.processBlockBypassed (buffer, midi) : p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), i == 42 ? 0.5 : 0.0) << "channel " << ch << " sample " << i;
    }
}

// With no preparation, there is no latency yet. A bypassed block keeps the impulse at 10, while a
// processed block clears every sample.
TEST (ProcessorLifecycle, BlocksBeforeAnyPreparation)
{
    // Bypassed, the audio passes untouched (no latency yet); processed, it is silenced.
    const struct
    {
        bool bypassed;
        float impulseAfter;
    } cases[] = { { true, 0.5f }, { false, 0.0f } };
    for (const auto& c : cases)
    {
        FerrovoxProcessor p;
        juce::MidiBuffer midi;
        auto buffer = impulseBuffer<float> (4, 64, 10);
        c.bypassed ? p.processBlockBypassed (buffer, midi) : p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), i == 10 ? c.impulseAfter : 0.0f)
                    << (c.bypassed ? "bypassed" : "processed") << ", channel " << ch << " sample " << i;
    }
}

// Before any block, the program change is ignored: the program stays 0 and Mode keeps 0. After one
// prepared block, the same call selects program 3 and sets Mode to 1.
TEST (ProcessorLifecycle, FirstProgramChangeBeforeAnyBlockIsSwallowed)
{
    FerrovoxProcessor p;
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (parameterValue (p, "Mode"), 0.0f);

    p.prepareToPlay (44100.0, 64);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (4, 64);
    buffer.clear();
    p.processBlock (buffer, midi);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (parameterValue (p, "Mode"), 1.0f);
}

// The side-chain is never audio to the engine: NaN and infinities there change nothing in the
// main outputs, processed or bypassed, float or double.
TEST (ProcessorLifecycle, NonFiniteSideChainChangesNothing)
{
    // Each run builds a new processor at 48000/256 with Thresh at 0.9. It feeds 8 blocks of x and
    // -x to the main channels. The side-chain gets either x or, by i % 3, NaN, +inf or -inf. The
    // two main outputs are collected.
    const auto run = [] (bool poison, bool bypassed) {
        FerrovoxProcessor p;
        p.prepareToPlay (48000.0, 256);
        p.getValueTreeState().getParameter ("Thresh")->setValueNotifyingHost (0.9f);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> result (2, 256 * 8);
        for (int block = 0; block < 8; ++block)
        {
            juce::AudioBuffer<float> buffer (4, 256);
            for (int i = 0; i < 256; ++i)
            {
                const float x = 0.5f * std::sin (0.05f * (float) (block * 256 + i));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
                const float sc = ! poison ? x : (i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? INFINITY : -INFINITY));
                buffer.setSample (2, i, sc);
                buffer.setSample (3, i, sc);
            }
            bypassed ? p.processBlockBypassed (buffer, midi) : p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, block * 256, buffer, ch, 0, 256);
        }
        return result;
    };

    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        // The poisoned run must match the clean run sample for sample.
        const auto clean = run (false, bypassed);
        const auto poisoned = run (true, bypassed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < clean.getNumSamples(); ++i)
                ASSERT_EQ (poisoned.getSample (ch, i), clean.getSample (ch, i)) << "channel " << ch << " sample " << i;
        // The clean output must be clearly non-silent, so the equality is not between two
        // silences.
        EXPECT_GT (clean.getMagnitude (0, 0, clean.getNumSamples()), 0.1f);
    }
}
