// What the product's engine hears of its parameters, and what the host hears of its meter. The
// forwarding rules themselves (threshold, forced updates, clamping, the meter's gesture) are the
// library's: shared/tests/BaseProcessorTest.cpp.

#include "ProcessorTestSupport.h"
#include "tests/engine/EngineProbe.h"

#include <cmath>

using namespace ProcessorTest;
using Quill::Control;

// With Thresh at its lowest normalised value and a 0.9 sine on every input channel, the meter at
// host index 0 must still report only 0. The host sees one gesture begin and one gesture end for
// each of the 20 blocks, and every value change it hears is 0.
TEST (ParameterForwarding, TheProductEngineReportsAConstantZeroMeter)
{
    Quill::FerrovoxProcessor p;
    p.prepareToPlay (44100.0, 256);
    parameter (p, "Thresh").setValueNotifyingHost (0.0f);
    // The listener is attached after the threshold has moved, so only events produced by
    // processing are counted.
    HostListener host (p);

    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        // There are four channels: the stereo main input, then the stereo side-chain of the
        // default layout. The phase runs on across blocks through block * 256 + i.
        juce::AudioBuffer<float> buffer (4, 256);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.9f * std::sin (0.05f * (float) (block * 256 + i)));
        p.processBlock (buffer, midi);
    }

    EXPECT_EQ (host.count (HostEvent::gestureBegin, 0), 20);
    EXPECT_EQ (host.count (HostEvent::gestureEnd, 0), 20);
    for (const auto& e : host.eventsFor (0))
    {
        if (e.kind == HostEvent::valueChanged)
        {
            EXPECT_EQ (e.value, 0.0f);
        }
    }
    EXPECT_EQ (rawValue (p, "Gain Reduction"), 0.0f);
}

// Each case types a Mix text and expects the engine to receive the parsed fraction exactly once.
// For example, "50" gives 0.5. A fresh processor for each case keeps one case's value from
// becoming the next case's start.
TEST (ParameterForwarding, TypedMixValuesReachTheEngineAsFractions)
{
    const struct
    {
        const char* text;
        float forwarded;
    } cases[] = { { "50", 0.5f }, { "150", 1.0f }, { "0", 0.0f } };
    for (const auto& c : cases)
    {
        ObservedProcessor p;
        p.useRecordingEngine();
        p.prepareToPlay (44100.0, 64);
        // This first block comes before the change, and the log is never cleared. So the single
        // expected call also proves that this block sent nothing to the recording engine.
        processBlock (p);
        auto& mix = parameter (p, "Mix");
        mix.setValueNotifyingHost (mix.getValueForText (c.text));
        processBlock (p);
        const auto calls = engineCalls (p.log);
        if (c.forwarded == 1.0f)
            EXPECT_TRUE (calls.empty()) << "150 % clamps to the 100 % it already has";
        else
            EXPECT_EQ (calls, (std::vector<Call> { toEngine (Control::mix, c.forwarded) })) << c.text;
        // The stored raw value is the same fraction the engine received, not the percentage that
        // was typed.
        EXPECT_EQ (rawValue (p, "Mix"), c.forwarded) << c.text;
    }
}

// Whatever the host does around preparations, the engine ends up with the user's settings.
TEST (ParameterForwarding, TheEngineHoldsTheUsersValuesAfterEveryKindOfPreparation)
{
    using Quill::FerrovoxProcessor;
    // Builds a layout of a main input bus and a side-chain input bus, each as given, feeding one
    // stereo output.
    const auto mainAndSideChain = [] (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sideChain) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { main, sideChain };
        layout.outputBuses = { juce::AudioChannelSet::stereo() };
        return layout;
    };
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();

    // Each case prepares with the first layout at 44100. It may run a block before that
    // preparation, or prepare once at rate 0 in between. It then switches to the second layout at
    // the second rate.
    const struct
    {
        const char* what;
        bool blockBeforeFirstPreparation;
        juce::AudioProcessor::BusesLayout first, second;
        double secondRate;
        bool refusedRateBetween;
    } cases[] = {
        { "new sample rate", false, mainAndSideChain (stereo, stereo), mainAndSideChain (stereo, stereo), 96000.0, false },
        // The channel total stays 2 while the engine's main channels go from 1 to 2.
        { "mono main and side-chain to stereo main alone", false, mainAndSideChain (mono, mono),
          mainAndSideChain (stereo, none), 44100.0, false },
        { "a refused rate in between", false, mainAndSideChain (stereo, stereo), mainAndSideChain (stereo, stereo), 44100.0, true },
        { "a block before the first preparation", true, mainAndSideChain (stereo, stereo),
          mainAndSideChain (stereo, stereo), 44100.0, false },
    };

    // Listening to the side-chain holds Input, MakeUp and Mix at unity in the engine, which would
    // hide them: every control moved with the listening left off, then with it on as well.
    for (const bool listening : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (listening ? ", listening" : ""));
            FerrovoxProcessor p;
            ASSERT_TRUE (p.setBusesLayout (c.first));
            // Every control moves to its own non-default raw value, converted to 0..1 for the
            // host-style set. Side-chain listening is moved only in the second pass.
            for (const auto& info : Quill::controlTable)
                if (info.control != Control::scListen || listening)
                    parameter (p, info.control).setValueNotifyingHost (Quill::normalisedValue (info.control, rawValueAwayFromDefault (info)));
            if (c.blockBeforeFirstPreparation)
                processBlock (p);
            p.prepareToPlay (44100.0, 64);
            processBlock (p);

            if (c.refusedRateBetween)
            {
                p.prepareToPlay (0.0, 64);
                processBlock (p);
            }
            ASSERT_TRUE (p.setBusesLayout (c.second));
            p.prepareToPlay (c.secondRate, 64);
            processBlock (p);

            // A fresh engine is prepared with the processor's final main-bus channel count and
            // output total, then given every raw value by index. After all the earlier
            // preparations, the processor's engine must hold exactly this control state.
            Quill::FerrovoxDsp reference;
            reference.prepareToPlay (c.secondRate, 64, p.getChannelCountOfBus (true, 0), p.getTotalNumOutputChannels());
            for (const auto& info : Quill::controlTable)
                reference.parameterChanged (Quill::indexOf (info.control), rawValue (p, info.control));
            EXPECT_EQ (Quill::FerrovoxDspProbe::controlState (static_cast<const Quill::FerrovoxDsp&> (p.dsp())),
                       Quill::FerrovoxDspProbe::controlState (reference));
        }
    }
}
