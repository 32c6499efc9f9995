// The processor base on the test product: what the engine hears of the parameters and when,
// the host meter, programs, and the saved state. Host order: the meter "Level", then "Drive"
// (index 0) and "Shape" (index 1, three choices).

#include "TestSupport.h"

#include <cmath>
#include <limits>

using namespace TestSupport;
using TestProduct::Call;
using TestProduct::engineCalls;
using TestProduct::Processor;

namespace
{
// Engine indices of the two controls, used in the expected call logs. They are not host parameter
// indices: the meter takes host index 0, which puts Drive at host index 1.
constexpr int drive = 0, shape = 1;

// Builds the log a forced update is expected to make. For each control table row, in table order,
// it adds the engine call and then the hook call, both carrying the row's default raw value. Here
// that gives Drive 0.5 twice and Shape 1.0 twice, four entries in all. Table order equals index
// order only while the table is kept in index order.
std::vector<Call> everyDefaultWithItsHook()
{
    std::vector<Call> calls;
    for (const auto& info : TestProduct::controlTable)
    {
        calls.push_back ({ Call::engine, Quill::indexOf (info.control), info.defaultValue });
        calls.push_back ({ Call::hook, Quill::indexOf (info.control), info.defaultValue });
    }
    return calls;
}

// Moves a parameter the way a host would: by its normalised value, with the host notified. For
// Shape, normalised 0, 0.5 and 1 are raw choices 0, 1 and 2. The engine hears of the change only
// when a later block is processed.
void setRaw (Quill::BaseProcessor& p, const char* id, float normalised)
{
    parameter (p, id).setValueNotifyingHost (normalised);
}

// A processor that has processed one block at its defaults, its log empty.
struct Settled
{
    // Preparing and running one block at the defaults forwards nothing. Clearing the log
    // afterwards means every entry a test sees came from what that test did next.
    Settled()
    {
        p.prepareToPlay (44100.0, 64);
        processBlock (p);
        p.log.clear();
    }
    Processor p;
};
} // namespace

// Latency reads 0 until prepareToPlay, then reads the engine's own latency constant. The engine is
// set up with two channels each way, even though the processor also has a second input bus (getBus
// (true, 1) further down).
TEST (BaseProcessor, AnswersTheHostWithTheProductsName)
{
    Processor p;
    EXPECT_EQ (p.getName(), "Test Product");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getLatencySamples(), 0);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (p.getLatencySamples(), TestProduct::RecordingEngine::latency);
    EXPECT_EQ (p.engine().numInputChannels, 2) << "the engine hears the main input only";
    EXPECT_EQ (p.engine().numOutputChannels, 2);
}

// There are three host parameters but only two indexed ones. Level is listed first for the host
// but has no engine index, so getParameterId (0) is Drive.
TEST (BaseProcessor, TheTableMakesTheParametersInItsOrderAfterTheMeter)
{
    Processor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 3);
    const char* const ids[] = { "Level", "Drive", "Shape" };
    for (int i = 0; i < 3; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, ids[i]);
        EXPECT_EQ (withId->getName (100), ids[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
    }
    EXPECT_EQ (p.getNumIndexedParameters(), 2);
    EXPECT_EQ (p.getParameterId (drive), "Drive");
    EXPECT_EQ (p.getParameterId (shape), "Shape");
    EXPECT_EQ (p.getNumHostMeters(), 1);
    EXPECT_EQ (p.getHostMeterId (0), "Level");

    // Drive's text fits a linear span of -12 to 12 dB across the normalised range. The default 0.5
    // shows 0.00 dB, and "6 dB" parses to (6 + 12) / 24 = 0.75.
    auto& driveParameter = parameter (p, "Drive");
    EXPECT_TRUE (driveParameter.isMetaParameter());
    EXPECT_EQ (driveParameter.getNormalisableRange().end, 1.0f);
    EXPECT_EQ (driveParameter.getCurrentValueAsText(), "0.00 dB");
    EXPECT_EQ (driveParameter.getText (0.0f, 0), "-12.0 dB");
    EXPECT_EQ (driveParameter.getText (1.0f, 0), "12.00 dB");
    EXPECT_EQ (driveParameter.getValueForText ("6 dB"), 0.75f);

    // Shape is a three-way choice whose default index 1 is the middle choice. Unlike Drive, it is
    // not a meta parameter.
    auto* shapeParameter = dynamic_cast<juce::AudioParameterChoice*> (&parameter (p, "Shape"));
    ASSERT_NE (shapeParameter, nullptr);
    EXPECT_EQ (shapeParameter->choices, juce::StringArray ({ "Soft", "Hard", "Fold" }));
    EXPECT_EQ (shapeParameter->getIndex(), 1);
    EXPECT_FALSE (shapeParameter->isMetaParameter());
}

// At the defaults nothing differs from what the engine holds, so the first block makes no engine
// or hook call. The block itself still reaches the engine once.
TEST (BaseProcessor, FreshProcessorAtItsDefaultsForwardsNothing)
{
    Processor p;
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    EXPECT_TRUE (p.log.empty());
    EXPECT_EQ (p.engine().processedBlocks, 1);
}

// Shape is set before Drive, yet Drive (index 0) is forwarded first. Pending changes go out in
// index order at the first processed block, not in the order they were made.
TEST (BaseProcessor, ValuesChangedBeforeTheFirstBlockAreForwardedThen)
{
    Processor p;
    setRaw (p, "Shape", 0.0f);
    setRaw (p, "Drive", 0.25f);
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    EXPECT_EQ (p.log, (std::vector<Call> { { Call::engine, drive, 0.25f }, { Call::hook, drive, 0.25f }, { Call::engine, shape, 0.0f }, { Call::hook, shape, 0.0f } }))
        << "in index order, each followed by the hook";
}

// The distance is measured from the value last forwarded, not from the previous block. 0.5 to
// 0.50005 is 5e-5 and waits; 0.5 to 0.5001 reaches 1e-4 and is forwarded.
TEST (BaseProcessor, MovesSmallerThanTheThresholdWaitUntilTheyAddUp)
{
    Settled s;
    auto& p = s.p;
    setRaw (p, "Drive", 0.50005f);
    processBlock (p);
    EXPECT_TRUE (p.log.empty()) << "0.5 -> 0.50005 is below 1e-4";

    setRaw (p, "Drive", 0.5001f);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { { Call::engine, drive, 0.5001f } }));

    // The threshold itself, 1e-4 in single precision, is far enough.
    setRaw (p, "Drive", 0.0f);
    // Forwards 0, which is far from 0.5001, so the checks that follow measure from exactly 0.
    processBlock (p);
    p.log.clear();
    setRaw (p, "Drive", 0.99e-4f);
    processBlock (p);
    EXPECT_TRUE (p.log.empty());
    setRaw (p, "Drive", 1.0e-4f);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { { Call::engine, drive, 1.0e-4f } }));
}

// Each step adds 4e-5. Step 3 is 1.2e-4 from the 0.5 forwarded last, so it goes. Steps 4 and 5 are
// only 4e-5 and 8e-5 past that, so step 6 goes next, then step 9, while step 10 waits.
TEST (BaseProcessor, ASlowRampIsForwardedEachTimeItHasMovedFarEnough)
{
    Settled s;
    std::vector<int> forwardedAtStep;
    for (int step = 1; step <= 10; ++step)
    {
        s.p.log.clear();
        setRaw (s.p, "Drive", 0.5f + 0.00004f * (float) step);
        processBlock (s.p);
        if (! engineCalls (s.p.log).empty())
            forwardedAtStep.push_back (step);
    }
    EXPECT_EQ (forwardedAtStep, (std::vector<int> { 3, 6, 9 }));
}

// A settled processor is prepared again. Only a real change of sample rate or block size makes the
// next block resend every control in index order with its hook. A rate one ulp below 44100 does
// not count as a change.
TEST (BaseProcessor, ChangedSettingsResendEveryParameterInIndexOrderWithItsHook)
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
        Settled s;
        if (c.disableSideChain)
        {
            // The disable must succeed; otherwise the case would re-prepare with an unchanged
            // layout and prove nothing.
            ASSERT_TRUE (s.p.getBus (true, 1)->enable (false));
        }
        s.p.prepareToPlay (c.rate, c.block);
        processBlock (s.p);
        EXPECT_EQ (s.p.log, c.resends ? everyDefaultWithItsHook() : std::vector<Call> {});

        // Clearing the log isolates the block after the resend, so only that block's calls are
        // checked.
        s.p.log.clear();
        processBlock (s.p);
        EXPECT_TRUE (s.p.log.empty()) << "the forced update lasts one block";
    }
}

// The resend carries each parameter's present value, not its default. Drive goes out as 0.25.
// Shape, set to normalised 1.0, reaches the engine as raw choice 2.
TEST (BaseProcessor, AForcedUpdateSendsTheCurrentValuesNotTheDefaults)
{
    Settled s;
    setRaw (s.p, "Drive", 0.25f);
    setRaw (s.p, "Shape", 1.0f);
    processBlock (s.p);
    s.p.log.clear();

    s.p.prepareToPlay (96000.0, 64);
    processBlock (s.p);
    EXPECT_EQ (s.p.log, (std::vector<Call> { { Call::engine, drive, 0.25f }, { Call::hook, drive, 0.25f }, { Call::engine, shape, 2.0f }, { Call::hook, shape, 2.0f } }));
}

// Runs once in single and once in double precision, since JUCE processes each through its own
// processBlock overload. Every block asks the engine for meter 0 and sets Level inside a begin,
// value, end gesture. With 0.25 given to the constructor, 0.25 is the value published.
TEST (BaseProcessor, EveryProcessedBlockPublishesTheMeterInsideOneGesture)
{
    for (const bool doublePrecision : { false, true })
    {
        Processor p (0.25);
        p.setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
        p.prepareToPlay (44100.0, 64);
        HostListener host (p);
        // Level is the first host parameter, so its host index is 0.
        const int meter = parameter (p, "Level").getParameterIndex();
        ASSERT_EQ (meter, 0);

        for (int block = 0; block < 3; ++block)
        {
            if (doublePrecision)
                processBlock<double> (p);
            else
                processBlock<float> (p);
        }

        const auto events = host.eventsFor (meter);
        // Three blocks, each giving a begin, a value change and an end: nine events.
        ASSERT_EQ (events.size(), 9u);
        for (size_t i = 0; i < events.size(); i += 3)
        {
            EXPECT_EQ (events[i].kind, HostEvent::gestureBegin);
            EXPECT_EQ (events[i + 1].kind, HostEvent::valueChanged);
            EXPECT_EQ (events[i + 1].value, 0.25f);
            EXPECT_EQ (events[i + 2].kind, HostEvent::gestureEnd);
        }
        EXPECT_EQ (host.events.size(), events.size()) << "nothing else is told to the host";
        // The engine is asked for meter 0 exactly once per processed block.
        EXPECT_EQ (p.engine().hostMeterQueries, (std::vector<int> { 0, 0, 0 }));
        EXPECT_EQ (rawValue (p, "Level"), 0.25f);
        EXPECT_TRUE (engineCalls (p.log).empty()) << "the meter is not a control of the engine";
    }
}

// A bypassed block neither forwards the waiting Drive change nor asks for the meter. Level
// therefore stays at 0, though the processor was built with 0.5. The next normal block then
// forwards Drive.
TEST (BaseProcessor, ABypassedBlockForwardsNothingAndLeavesTheMeterAlone)
{
    Processor p (0.5);
    p.prepareToPlay (44100.0, 64);
    HostListener host (p);

    setRaw (p, "Drive", 0.75f);
    // setRaw has already told the host about Drive, so clearing here leaves only what the bypassed
    // block reports.
    host.events.clear();
    processBypassedBlock (p);
    EXPECT_TRUE (p.log.empty());
    EXPECT_TRUE (host.events.empty());
    EXPECT_TRUE (p.engine().hostMeterQueries.empty());
    EXPECT_EQ (p.engine().bypassedBlocks, 1);
    EXPECT_EQ (rawValue (p, "Level"), 0.0f);

    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { { Call::engine, drive, 0.75f } }));
}

// Without prepareToPlay, the processor zeroes all four channels it is handed and never calls the
// engine. It still keeps the Drive change for the first block after preparation.
TEST (BaseProcessor, BlocksBeforeAnyPreparationAreSilentAndForwardNothing)
{
    Processor p;
    setRaw (p, "Drive", 0.75f);
    juce::AudioBuffer<float> buffer (4, 32);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 32; ++i)
            buffer.setSample (ch, i, 0.5f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    EXPECT_TRUE (p.log.empty());
    EXPECT_EQ (p.engine().processedBlocks, 0);

    p.prepareToPlay (44100.0, 32);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { { Call::engine, drive, 0.75f } })) << "the value waited";
}

// The host may send anything; the framework clamps what it keeps, and the engine only ever sees
// values of the parameter's range.
TEST (BaseProcessor, ValuesFromOutsideTheRangeReachTheEngineClamped)
{
    // Each case starts from Settled, so the engine holds Drive 0.5 and Shape 1, and every clamped
    // result differs enough from these to be forwarded. Shape's sent values are normalised: 7
    // clamps to 1, which is raw choice 2, and -3 clamps to 0.
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* id;
        int index;
        float sent;
        float forwarded;
    } cases[] = {
        { "Drive", drive, 1.5f, 1.0f },
        { "Drive", drive, -0.5f, 0.0f },
        { "Drive", drive, inf, 1.0f },
        { "Drive", drive, -inf, 0.0f },
        { "Drive", drive, -1.0e30f, 0.0f },
        { "Shape", shape, 7.0f, 2.0f },
        { "Shape", shape, -3.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Settled s;
        setRaw (s.p, c.id, c.sent);
        processBlock (s.p);
        EXPECT_EQ (engineCalls (s.p.log), (std::vector<Call> { { Call::engine, c.index, c.forwarded } })) << c.id << " sent " << c.sent;
    }
}

TEST (BaseProcessor, NotANumberFromTheHostNeverReachesTheEngine)
{
    for (const char* id : { "Drive", "Shape" })
    {
        Processor p;
        p.prepareToPlay (44100.0, 64);
        // Setting 0 first makes the engine hold a value other than the default, so a later resend
        // can show what was kept.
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
        // The forced update sends one engine call and one hook per control: four entries, all
        // finite.
        EXPECT_EQ (p.log.size(), 4u);

        setRaw (p, id, 1.0f);
        p.log.clear();
        processBlock (p);
        EXPECT_EQ (engineCalls (p.log).size(), 1u) << id << " recovers at the next real value";
    }
}

// Unlike setRaw, setParameterValue takes an engine index and wraps the change in a begin and end
// gesture for the host.
TEST (BaseProcessor, SetParameterValueIsOneHostGesture)
{
    Processor p;
    HostListener host (p);
    p.setParameterValue (drive, 0.25f);

    const auto events = host.eventsFor (parameter (p, "Drive").getParameterIndex());
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, HostEvent::gestureBegin);
    EXPECT_EQ (events[1].kind, HostEvent::valueChanged);
    EXPECT_EQ (events[1].value, 0.25f);
    EXPECT_EQ (events[2].kind, HostEvent::gestureEnd);
    EXPECT_EQ (rawValue (p, "Drive"), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Programs

TEST (BaseProcessor, ProgramRowsBecomeProgramsWithClampedNumbers)
{
    // Out-of-range program numbers clamp to the first or last program. Program values are
    // normalised: Folded's Shape 1.0 is choice 2 of the range 0 to 2, and Default's Shape 0.5 is
    // choice 1. Renaming a program is ignored.
    Processor p;
    EXPECT_EQ (p.getNumPrograms(), 2);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (1), "Folded");
    EXPECT_EQ (p.getProgramName (-5), "Default");
    EXPECT_EQ (p.getProgramName (42), "Folded");
    EXPECT_EQ (p.getProgram (1).numValues, 2);
    EXPECT_EQ (p.getProgram (1).values[0], 0.75f);
    EXPECT_EQ (p.getProgram (1).values[1], 1.0f) << "a choice's index as a normalised value";
    EXPECT_EQ (p.getProgram (0).values[1], 0.5f) << "the default choice, normalised";

    p.changeProgramName (1, "Renamed");
    EXPECT_EQ (p.getProgramName (1), "Folded");
}

TEST (BaseProcessor, TheFirstProgramChangeIsSwallowedUntilABlockIsProcessed)
{
    // Before any processed block, a program change leaves both the current program and Drive as
    // they were.
    Processor p;
    p.setCurrentProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (rawValue (p, "Drive"), 0.5f);

    // The first preparation arms the swallow again; a bypassed block does not disarm it.
    p.prepareToPlay (44100.0, 64);
    processBypassedBlock (p);
    p.setCurrentProgram (1);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    // After a processed block, program changes take effect. 99 clamps to program 1, Folded, which
    // sets Drive to 0.75 and Shape to raw 2.
    processBlock (p);
    HostListener host (p);
    p.setCurrentProgram (99);
    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_EQ (rawValue (p, "Drive"), 0.75f);
    EXPECT_EQ (rawValue (p, "Shape"), 2.0f);
    EXPECT_EQ (host.count (HostEvent::gestureBegin, 1), 0) << "a program change is no host gesture";
    // Host index 1 is Drive, because Level takes index 0. The host hears one value change for it
    // and no gesture.
    EXPECT_EQ (host.count (HostEvent::valueChanged, 1), 1);

    processBlock (p);
    p.log.clear();
    // -3 clamps to program 0. The next block forwards its values, Drive 0.5 and Shape raw 1, both
    // far from Folded's values.
    p.setCurrentProgram (-3);
    processBlock (p);
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { { Call::engine, drive, 0.5f }, { Call::engine, shape, 1.0f } }));
}

// ---------------------------------------------------------------------------------------------
// State

TEST (BaseProcessor, AFreshInstanceSavesTheseBytes)
{
    // The saved state is laid out as a four-byte marker, a 32-bit little-endian length, the XML
    // text and then one zero byte. The length excludes the 8 header bytes and the trailing zero,
    // hence size - 9. Values are saved raw, so Shape's default shows as 1.0; the meter Level is
    // saved too.
    Processor p;
    const auto state = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (state.getData());
    const auto size = state.getSize();
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // Assembles the length least significant byte first.
    const auto length = (std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8 | (std::uint32_t) bytes[6] << 16
                        | (std::uint32_t) bytes[7] << 24;
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8, size - 9),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK>"
               "<PARAM id=\"Drive\" value=\"0.5\"/><PARAM id=\"Level\" value=\"0.0\"/><PARAM id=\"Shape\" value=\"1.0\"/></OK>");
}

TEST (BaseProcessor, SaveAndRestoreReproducesEveryValueAndTheBytes)
{
    Processor source;
    // An unusual value checks that the round trip is exact, not merely close.
    setRaw (source, "Drive", 0.123456789f);
    setRaw (source, "Shape", 0.0f);
    const auto saved = saveState (source);

    Processor target;
    target.prepareToPlay (44100.0, 64);
    restoreState (target, saved);
    EXPECT_EQ (rawValue (target, "Drive"), 0.123456789f);
    EXPECT_EQ (rawValue (target, "Shape"), 0.0f);
    // Saving the restored target again must give identical bytes.
    EXPECT_EQ (saveState (target), saved);

    // Both restored values differ from the target's defaults, so both are forwarded at the next
    // block.
    processBlock (target);
    EXPECT_EQ (engineCalls (target.log), (std::vector<Call> { { Call::engine, drive, 0.123456789f }, { Call::engine, shape, 0.0f } }))
        << "a restore reaches the engine at the next block";
}

TEST (BaseProcessor, RestoredStatesToleranceOfWhatTheyAreHanded)
{
    // Wraps parameter children in an XML declaration and a root element of the given name, then
    // passes the text to envelope.
    const auto withParams = [] (const char* root, const char* params) {
        return envelope (std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + ">" + params + "</" + root + ">");
    };
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        float drive, shape;
    } cases[] = {
        { "nothing", {}, 0.3f, 0.0f },
        { "not XML", envelope ("hello, world"), 0.3f, 0.0f },
        { "root of another name", withParams ("PARAMS", "<PARAM id=\"Drive\" value=\"0.9\"/>"), 0.3f, 0.0f },
        { "length 0", envelope ("<OK/>", 0), 0.3f, 0.0f },
        { "root in lower case", withParams ("ok", "<PARAM id=\"Drive\" value=\"0.9\"/>"), 0.9f, 0.0f },
        { "a missing child keeps its value", withParams ("OK", "<PARAM id=\"Shape\" value=\"2\"/>"), 0.3f, 2.0f },
        { "values brought into range", withParams ("OK", "<PARAM id=\"Drive\" value=\"1.5\"/><PARAM id=\"Shape\" value=\"7\"/>"), 1.0f, 2.0f },
        { "no value means the default", withParams ("OK", "<PARAM id=\"Drive\"/>"), 0.5f, 0.0f },
        { "a non-finite value means the default", withParams ("OK", "<PARAM id=\"Drive\" value=\"nan\"/><PARAM id=\"Shape\" value=\"inf\"/>"), 0.5f, 1.0f },
        { "a text reads as 0", withParams ("OK", "<PARAM id=\"Drive\" value=\"loud\"/>"), 0.0f, 0.0f },
        { "the first of a repeated attribute", withParams ("OK", "<PARAM id=\"Drive\" value=\"0.2\" value=\"0.8\"/>"), 0.2f, 0.0f },
        { "overlong UTF-8 in the text", withParams ("OK", "<PARAM id=\"Drive\" value=\"0.9\"/><X a=\"\xc0\xad\"/>"), 0.3f, 0.0f },
        { "a length beyond the data reads what is there", envelope ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><PARAM id=\"Drive\" value=\"0.7\"/></OK>", 4000), 0.7f, 0.0f },
    };
    // Each case first sets Drive 0.3 and Shape 0, neither of them a default. A kept value, a
    // default (Drive 0.5, Shape 1) and a restored value can then be told apart. A lower-case root
    // is accepted. A root of another name, empty data, a zero length or malformed UTF-8 anywhere
    // leaves both values unchanged.
    for (const auto& c : cases)
    {
        Processor p;
        setRaw (p, "Drive", 0.3f);
        setRaw (p, "Shape", 0.0f);
        restoreState (p, c.state);
        EXPECT_EQ (rawValue (p, "Drive"), c.drive) << c.what;
        EXPECT_EQ (rawValue (p, "Shape"), c.shape) << c.what;
    }
}

TEST (BaseProcessor, MissingChildrenAreSavedAfterTheRestoredOnesAndUnknownOnesAgain)
{
    // Children of a restored state keep their order on the next save, including the unknown Future
    // Knob. Parameters the state lacked follow them in the same relative order as a fresh save.
    // Drive's 0.3f is written from its widening to double: 0.300000011920929 at 15 significant
    // digits.
    Processor p;
    setRaw (p, "Drive", 0.3f);
    restoreState (p, envelope ("<OK><PARAM id=\"Shape\" value=\"0\"/><PARAM id=\"Future Knob\" value=\"0.7\"/></OK>"));
    EXPECT_EQ (xmlTextOf (saveState (p)),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OK><PARAM id=\"Shape\" value=\"0.0\"/><PARAM id=\"Future Knob\" value=\"0.7\"/>"
               "<PARAM id=\"Drive\" value=\"0.300000011920929\"/><PARAM id=\"Level\" value=\"0.0\"/></OK>");
}
