// What the engine hears of the parameters, and what the host hears of the meter.

#include "ProcessorTestSupport.h"
#include "tests/engine/EngineProbe.h"

#include <cmath>
#include <limits>

using namespace ProcessorTest;
using Quill::Control;

namespace
{
std::vector<Call> everyDefaultWithItsHook()
{
    std::vector<Call> calls;
    for (const auto& info : Quill::controlTable)
    {
        calls.push_back (toEngine (info.control, info.defaultValue));
        calls.push_back (toHook (info.control, info.defaultValue));
    }
    return calls;
}

void setRaw (Quill::BaseProcessor& p, const juce::String& id, float normalised)
{
    parameter (p, id).setValueNotifyingHost (normalised);
}
} // namespace

TEST (ParameterForwarding, FreshProcessorAtItsDefaultsForwardsNothing)
{
    ObservedProcessor p;
    auto& engine = p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    EXPECT_TRUE (p.log.empty());
    EXPECT_EQ (engine.processedBlocks, 1);
}

TEST (ParameterForwarding, ValuesChangedBeforeTheFirstBlockAreForwardedThen)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    setRaw (p, "Thresh", 0.25f);
    setRaw (p, "Power", 0.0f);
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    EXPECT_EQ (p.log, (std::vector<Call> { toEngine (Control::power, 0.0f), toHook (Control::power, 0.0f),
                                           toEngine (Control::thresh, 0.25f), toHook (Control::thresh, 0.25f) }));
}

TEST (ParameterForwarding, MovesSmallerThanTheThresholdWaitUntilTheyAddUp)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    processBlock (p);

    setRaw (p, "Attack", 0.50005f);
    processBlock (p);
    EXPECT_TRUE (p.log.empty()) << "0.5 -> 0.50005 is below 1e-4";

    setRaw (p, "Attack", 0.5001f);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (Control::attack, 0.5001f) }));

    // The threshold itself, 1e-4 in single precision, is far enough.
    setRaw (p, "Attack", 0.0f);
    processBlock (p);
    p.log.clear();
    setRaw (p, "Attack", 0.99e-4f);
    processBlock (p);
    EXPECT_TRUE (p.log.empty());
    setRaw (p, "Attack", 1.0e-4f);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (Control::attack, 1.0e-4f) }));
}

TEST (ParameterForwarding, ASlowRampIsForwardedEachTimeItHasMovedFarEnough)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    processBlock (p);

    std::vector<int> forwardedAtStep;
    for (int step = 1; step <= 10; ++step)
    {
        p.log.clear();
        setRaw (p, "Input", 0.5f + 0.00004f * (float) step);
        processBlock (p);
        if (! engineCalls (p.log).empty())
            forwardedAtStep.push_back (step);
    }
    EXPECT_EQ (forwardedAtStep, (std::vector<int> { 3, 6, 9 }));
}

TEST (ParameterForwarding, ChangedSettingsResendEveryParameterInIndexOrderWithItsHook)
{
    const struct
    {
        const char* what;
        double rate;
        int block;
        bool disableSideChain;
        bool resends;
    } cases[] = {
        { "same settings", 44100.0, 64, false, false },
        { "rate one ulp away", std::nextafter (44100.0, 0.0), 64, false, false },
        { "new sample rate", 48000.0, 64, false, true },
        { "new block size", 44100.0, 128, false, true },
        // The engine hears the main bus only: losing the side-chain changes nothing it holds.
        { "side-chain disabled", 44100.0, 64, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ObservedProcessor p;
        p.useRecordingEngine();
        p.prepareToPlay (44100.0, 64);
        processBlock (p);
        ASSERT_TRUE (p.log.empty());

        if (c.disableSideChain)
            ASSERT_TRUE (p.getBus (true, 1)->enable (false));
        p.prepareToPlay (c.rate, c.block);
        processBlock (p);
        EXPECT_EQ (p.log, c.resends ? everyDefaultWithItsHook() : std::vector<Call> {});

        p.log.clear();
        processBlock (p);
        EXPECT_TRUE (p.log.empty()) << "the forced update lasts one block";
    }
}

TEST (ParameterForwarding, AForcedUpdateSendsTheCurrentValuesNotTheDefaults)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    setRaw (p, "Mix", 0.25f);
    setRaw (p, "VU Mode", 1.0f);
    processBlock (p);
    p.log.clear();

    p.prepareToPlay (96000.0, 64);
    processBlock (p);
    auto expected = everyDefaultWithItsHook();
    for (const auto& [control, value] : { std::pair { Control::mix, 0.25f }, std::pair { Control::vuMode, 2.0f } })
    {
        const auto engineCall = (size_t) (2 * Quill::indexOf (control));
        expected[engineCall] = toEngine (control, value);
        expected[engineCall + 1] = toHook (control, value);
    }
    EXPECT_EQ (p.log, expected);
}

TEST (ParameterForwarding, EveryProcessedBlockPublishesTheMeterInsideOneGesture)
{
    for (const bool doublePrecision : { false, true })
    {
        ObservedProcessor p;
        auto& engine = p.useRecordingEngine (0.25);
        p.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        p.prepareToPlay (44100.0, 64);
        HostListener host (p);
        const int meter = hostIndex (p, "Gain Reduction");
        ASSERT_EQ (meter, 0);

        for (int block = 0; block < 3; ++block)
        {
            juce::MidiBuffer midi;
            if (doublePrecision)
            {
                juce::AudioBuffer<double> buffer (4, 64);
                buffer.clear();
                p.processBlock (buffer, midi);
            }
            else
            {
                juce::AudioBuffer<float> buffer (4, 64);
                buffer.clear();
                p.processBlock (buffer, midi);
            }
        }

        const auto events = host.eventsFor (meter);
        ASSERT_EQ (events.size(), 9u);
        for (size_t i = 0; i < events.size(); i += 3)
        {
            EXPECT_EQ (events[i].kind, HostEvent::gestureBegin);
            EXPECT_EQ (events[i + 1].kind, HostEvent::valueChanged);
            EXPECT_EQ (events[i + 1].value, 0.25f);
            EXPECT_EQ (events[i + 2].kind, HostEvent::gestureEnd);
        }
        EXPECT_EQ (host.events.size(), events.size()) << "nothing else is told to the host";
        EXPECT_EQ (engine.hostMeterQueries, (std::vector<int> { 0, 0, 0 }));
        EXPECT_EQ (rawValue (p, "Gain Reduction"), 0.25f);
        EXPECT_TRUE (engineCalls (p.log).empty()) << "the meter is not a control of the engine";
    }
}

TEST (ParameterForwarding, TheProductEngineReportsAConstantZeroMeter)
{
    Quill::FerrovoxProcessor p;
    p.prepareToPlay (44100.0, 256);
    parameter (p, "Thresh").setValueNotifyingHost (0.0f);
    HostListener host (p);

    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (4, 256);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 0.9f * std::sin (0.05f * (float) (block * 256 + i)));
        p.processBlock (buffer, midi);
    }

    EXPECT_EQ (host.count (HostEvent::gestureBegin, 0), 20);
    EXPECT_EQ (host.count (HostEvent::gestureEnd, 0), 20);
    for (const auto& e : host.eventsFor (0))
        if (e.kind == HostEvent::valueChanged)
            EXPECT_EQ (e.value, 0.0f);
    EXPECT_EQ (rawValue (p, "Gain Reduction"), 0.0f);
}

TEST (ParameterForwarding, ABypassedBlockForwardsNothingAndLeavesTheMeterAlone)
{
    ObservedProcessor p;
    auto& engine = p.useRecordingEngine (0.5);
    p.prepareToPlay (44100.0, 64);
    HostListener host (p);

    setRaw (p, "Release", 0.75f);
    host.events.clear();
    processBypassedBlock (p);
    EXPECT_TRUE (p.log.empty());
    EXPECT_TRUE (host.events.empty());
    EXPECT_TRUE (engine.hostMeterQueries.empty());
    EXPECT_EQ (engine.bypassedBlocks, 1);
    EXPECT_EQ (rawValue (p, "Gain Reduction"), 0.0f);

    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (Control::release, 0.75f) }));
}

// The host may send anything; the framework clamps what it keeps, and the engine only ever sees
// values of the parameter's range.
TEST (ParameterForwarding, ValuesFromOutsideTheRangeReachTheEngineClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        Control control;
        float sent;
        float forwarded;
    } cases[] = {
        { Control::attack, 1.5f, 1.0f },
        { Control::attack, -0.5f, 0.0f },
        { Control::input, inf, 1.0f },
        { Control::input, -inf, 0.0f },
        { Control::vuMode, 7.0f, 2.0f },
        { Control::power, -3.0f, 0.0f },
        { Control::scHigh, 100.0f, 1.0f },
        { Control::mix, -1.0e30f, 0.0f },
    };
    for (const auto& c : cases)
    {
        ObservedProcessor p;
        p.useRecordingEngine();
        p.prepareToPlay (44100.0, 64);
        processBlock (p);
        setRaw (p, idOf (c.control), c.sent);
        processBlock (p);
        EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (c.control, c.forwarded) }))
            << idOf (c.control) << " sent " << c.sent;
    }
}

TEST (ParameterForwarding, NotANumberFromTheHostNeverReachesTheEngine)
{
    for (const char* id : { "Attack", "VU Mode" })
    {
        ObservedProcessor p;
        p.useRecordingEngine();
        p.prepareToPlay (44100.0, 64);
        setRaw (p, id, 0.0f);
        processBlock (p);
        p.log.clear();

        setRaw (p, id, std::numeric_limits<float>::quiet_NaN());
        processBlock (p);
        EXPECT_TRUE (p.log.empty()) << id;

        // A forced update re-sends what the engine last had.
        p.prepareToPlay (48000.0, 64);
        processBlock (p);
        for (const auto& c : p.log)
            EXPECT_TRUE (std::isfinite (c.value)) << id << " " << c;
        EXPECT_EQ (p.log.size(), (size_t) (2 * Quill::numControls));

        setRaw (p, id, 1.0f);
        p.log.clear();
        processBlock (p);
        EXPECT_EQ (engineCalls (p.log).size(), 1u) << id << " recovers at the next real value";
    }
}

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
        processBlock (p);
        auto& mix = parameter (p, "Mix");
        mix.setValueNotifyingHost (mix.getValueForText (c.text));
        processBlock (p);
        const auto calls = engineCalls (p.log);
        if (c.forwarded == 1.0f)
            EXPECT_TRUE (calls.empty()) << "150 % clamps to the 100 % it already has";
        else
            EXPECT_EQ (calls, (std::vector<Call> { toEngine (Control::mix, c.forwarded) })) << c.text;
        EXPECT_EQ (rawValue (p, "Mix"), c.forwarded) << c.text;
    }
}

TEST (ParameterForwarding, SetParameterValueIsOneHostGesture)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    HostListener host (p);
    p.setParameterValue (Quill::indexOf (Control::thresh), 0.25f);

    const int thresh = hostIndex (p, "Thresh");
    const auto events = host.eventsFor (thresh);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, HostEvent::gestureBegin);
    EXPECT_EQ (events[1].kind, HostEvent::valueChanged);
    EXPECT_EQ (events[1].value, 0.25f);
    EXPECT_EQ (events[2].kind, HostEvent::gestureEnd);
    EXPECT_EQ (rawValue (p, "Thresh"), 0.25f);
}

// Whatever the host does around preparations, the engine ends up with the user's settings.
TEST (ParameterForwarding, TheEngineHoldsTheUsersValuesAfterEveryKindOfPreparation)
{
    using Quill::FerrovoxProcessor;
    const auto mainAndSideChain = [] (const juce::AudioChannelSet& main, const juce::AudioChannelSet& sideChain) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = { main, sideChain };
        layout.outputBuses = { juce::AudioChannelSet::stereo() };
        return layout;
    };
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();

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

            Quill::FerrovoxDsp reference;
            reference.prepareToPlay (c.secondRate, 64, p.getChannelCountOfBus (true, 0), p.getTotalNumOutputChannels());
            for (const auto& info : Quill::controlTable)
                reference.parameterChanged (Quill::indexOf (info.control), rawValue (p, info.control));
            EXPECT_EQ (Quill::FerrovoxDspProbe::controlState (static_cast<const Quill::FerrovoxDsp&> (p.dsp())),
                       Quill::FerrovoxDspProbe::controlState (reference));
        }
    }
}
