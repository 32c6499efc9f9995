// Which bus layouts the processors accept, and what the engine is told about the channels;
// also the generic processor's parameter framework on its own.

#include "BaseProcessorProbe.h"
#include "ProcessorTestSupport.h"

using namespace ProcessorTest;
using Quill::FerrovoxProcessor;
using Probe = Quill::BaseProcessorProbe;
using Set = juce::AudioChannelSet;

namespace
{
// The smallest processor of the family: the generic layout rule and the parameter framework
// without the product around them.
class GenericProcessor final : public Quill::BaseProcessor
{
public:
    // The buses follow the same order as the product's: stereo main input, stereo output, and a
    // stereo side-chain as the second input bus.
    GenericProcessor()
        : BaseProcessor (BusesProperties()
                             .withInput ("Input", Set::stereo(), true)
                             .withOutput ("Output", Set::stereo(), true)
                             .withInput ("Sidechain", Set::stereo(), true),
                         "Generic")
    {
        initialise();
    }

    // It makes no engine of its own: each test hands it one.
    using BaseProcessor::setDsp;

    void createParameters() override
    {
        // Indexes need not follow creation order: the host sees creation order.
        createChoicesParameter (1, "Shape", { "Soft", "Hard", "Fold" }, 2);
        // Trim spans -12 to 12 with default 0.25. Its final false keeps it from being a meta
        // parameter, while Drive's final true makes it one.
        createFloatParameter (0, "Trim", -12.0f, 12.0f, 0.25f, " dB", false);
        // Drive shows v × 10 with one decimal and parses text back by dividing by 10: 0.5 shows as
        // 5.0 x, and 2.5 x reads as 0.25.
        createFloatParameter (
            2, "Drive", 0.75f,
            [] (float v, int) { return juce::String (v * 10.0f, 1) + " x"; },
            [] (const juce::String& t) { return t.getFloatValue() / 10.0f; }, true);
    }
};

const Set disabled = Set::disabled();
const Set mono = Set::mono();
const Set stereo = Set::stereo();
// Channel sets for building the layout table; anySet also covers disabled and sets of three or
// more channels.
const std::vector<Set> anySet { disabled, mono, stereo, Set::createLCR(), Set::quadraphonic(), Set::create5point1() };
const std::vector<Set> monoOrStereo { mono, stereo };
const std::vector<Set> threeOrMore { Set::createLCR(), Set::quadraphonic(), Set::create5point1() };
const std::vector<Set> upToStereo { disabled, mono, stereo };

// Input bus 0 is the main input, input bus 1 the side-chain, and output bus 0 the main output.
juce::AudioProcessor::BusesLayout layoutOf (const Set& in, const Set& out, const Set& sideChain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.inputBuses.add (sideChain);
    layout.outputBuses.add (out);
    return layout;
}

// Every combination of one mainIn, one mainOut and one sideChain set from a row must get the row's
// answer from each processor.
struct LayoutRow
{
    const char* what;
    std::vector<Set> mainIn;
    std::vector<Set> mainOut;
    std::vector<Set> sideChain;
    bool product;
    bool generic;
};

const std::vector<LayoutRow>& layoutTable()
{
    // The product accepts mono or stereo on each side with a side-chain of up to stereo. The
    // generic processor accepts only matching mono or stereo, with a side-chain of any width.
    static const std::vector<LayoutRow> rows {
        { "mono to mono", { mono }, { mono }, upToStereo, true, true },
        { "mono to stereo", { mono }, { stereo }, upToStereo, true, false },
        { "stereo to mono", { stereo }, { mono }, upToStereo, true, false },
        { "stereo to stereo", { stereo }, { stereo }, upToStereo, true, true },
        { "no main input", { disabled }, anySet, anySet, false, false },
        { "no main output", anySet, { disabled }, anySet, false, false },
        { "main input of three or more", threeOrMore, anySet, anySet, false, false },
        { "main output of three or more", anySet, threeOrMore, anySet, false, false },
        { "wide side-chain, mono to mono", { mono }, { mono }, threeOrMore, false, true },
        { "wide side-chain, stereo to stereo", { stereo }, { stereo }, threeOrMore, false, true },
        { "wide side-chain, mono to stereo", { mono }, { stereo }, threeOrMore, false, false },
        { "wide side-chain, stereo to mono", { stereo }, { mono }, threeOrMore, false, false },
    };
    return rows;
}
} // namespace

TEST (Layouts, TheTableForBothProcessors)
{
    FerrovoxProcessor product;
    GenericProcessor generic;
    int checked = 0;
    for (const auto& row : layoutTable())
        for (const auto& in : row.mainIn)
            for (const auto& out : row.mainOut)
                for (const auto& sc : row.sideChain)
                {
                    const auto layout = layoutOf (in, out, sc);
                    const auto description = std::string (row.what) + ": " + in.getDescription().toStdString() + " / "
                                             + out.getDescription().toStdString() + " / " + sc.getDescription().toStdString();
                    EXPECT_EQ (product.isBusesLayoutSupported (layout), row.product) << "product, " << description;
                    EXPECT_EQ (generic.isBusesLayoutSupported (layout), row.generic) << "generic, " << description;
                    ++checked;
                }
    // Catches loops that run over nothing. The table expands to 12 + 36 + 36 + 108 + 108 + 12 =
    // 312 combinations.
    EXPECT_GT (checked, 150);
}

TEST (Layouts, MissingAndExtraBuses)
{
    // A stereo-to-stereo layout, with or without the side-chain as a second input bus.
    const auto stereoPair = [] (bool withSideChainBus) {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (Set::stereo());
        if (withSideChainBus)
            layout.inputBuses.add (Set::stereo());
        layout.outputBuses.add (Set::stereo());
        return layout;
    };

    auto noOutputBus = stereoPair (true);
    noOutputBus.outputBuses.clear();
    auto noInputBus = stereoPair (false);
    noInputBus.inputBuses.clear();
    auto extraBuses = stereoPair (true);
    extraBuses.inputBuses.add (Set::create7point1());
    extraBuses.outputBuses.add (Set::create7point1());
    auto monoInNoSideChainBus = stereoPair (false);
    monoInNoSideChainBus.inputBuses.getReference (0) = Set::mono();

    const struct
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool product;
        bool generic;
    } cases[] = {
        { "no output bus at all", noOutputBus, false, false },
        { "no input bus at all", noInputBus, false, false },
        { "no side-chain bus", stereoPair (false), true, true },
        { "buses past the side-chain are not examined", extraBuses, true, true },
        { "mono to stereo without a side-chain bus", monoInNoSideChainBus, true, false },
    };
    FerrovoxProcessor product;
    GenericProcessor generic;
    for (const auto& c : cases)
    {
        EXPECT_EQ (product.isBusesLayoutSupported (c.layout), c.product) << c.what;
        EXPECT_EQ (generic.isBusesLayoutSupported (c.layout), c.generic) << c.what;
    }
}

// The engine processes the main channels only; a side-chain is never audio to it. The stored
// settings still count every input.
TEST (Layouts, TheEngineIsToldTheMainInputAndTheTotalOutput)
{
    const struct
    {
        Set in;
        Set out;
        Set sc;
        int engineInputs;
        int engineOutputs;
        // The engine counts cover the main input and the output only. totalInputs adds the
        // side-chain: mono in with a stereo side-chain gives 1 + 2 = 3.
        int totalInputs;
    } cases[] = {
        { stereo, stereo, stereo, 2, 2, 4 },
        { stereo, stereo, disabled, 2, 2, 2 },
        { mono, stereo, disabled, 1, 2, 1 },
        { mono, stereo, stereo, 1, 2, 3 },
        { stereo, mono, mono, 2, 1, 3 },
        { mono, mono, disabled, 1, 1, 1 },
    };
    for (const auto& c : cases)
    {
        // A fresh processor for each case, so counts from one layout cannot carry into the next.
        ObservedProcessor p;
        auto& engine = p.useRecordingEngine();
        ASSERT_TRUE (p.setBusesLayout (layoutOf (c.in, c.out, c.sc)));
        p.prepareToPlay (44100.0, 64);
        EXPECT_EQ (engine.numInputChannels, c.engineInputs);
        EXPECT_EQ (engine.numOutputChannels, c.engineOutputs);
        EXPECT_EQ (p.getAudioSettings().numInputChannels, c.totalInputs);
        EXPECT_EQ (p.getAudioSettings().numOutputChannels, c.engineOutputs);
    }
}

TEST (GenericFramework, ParametersAreFoundByIndexAndListedInCreationOrder)
{
    GenericProcessor p;
    // Three indexed parameters and no host meters.
    ASSERT_EQ (p.getNumIndexedParameters(), 3);
    EXPECT_EQ (p.getNumHostMeters(), 0);
    EXPECT_EQ (p.getParameterId (0), "Trim");
    EXPECT_EQ (p.getParameterId (1), "Shape");
    EXPECT_EQ (p.getParameterId (2), "Drive");

    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 3);
    const char* hostOrder[] = { "Shape", "Trim", "Drive" };
    for (int i = 0; i < 3; ++i)
    {
        // getParameters lists parameters in creation order. Each entry must carry an ID and
        // version hint 1.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        EXPECT_EQ (withId->paramID, hostOrder[i]);
        EXPECT_EQ (withId->getVersionHint(), 1);
    }

    // The probe's atomic for each index must be the same pointer the value tree state gives for
    // that ID, so reading by index reads the live value.
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ (Probe::parameterValue (p, index), p.getValueTreeState().getRawParameterValue (p.getParameterId (index)));
    // The values first sent to the engine: Trim 0.25, Shape's default choice index 2 as a float,
    // and Drive 0.75.
    EXPECT_EQ (Probe::lastSentValue (p, 0), 0.25f);
    EXPECT_EQ (Probe::lastSentValue (p, 1), 2.0f);
    EXPECT_EQ (Probe::lastSentValue (p, 2), 0.75f);
    EXPECT_TRUE (parameter (p, "Drive").isMetaParameter());
    EXPECT_FALSE (parameter (p, "Trim").isMetaParameter());
    EXPECT_EQ (p.getValueTreeState().state.getType().toString(), "OK");
    EXPECT_EQ (p.getNumPrograms(), 0);
}

TEST (GenericFramework, TheLinearRangeTextsFollowTheirRange)
{
    GenericProcessor p;
    auto& trim = parameter (p, "Trim");
    const struct
    {
        float normalised;
        const char* text;
    } shown[] = {
        { 0.0f, "-12.0 dB" },
        { 0.25f, "-6.00 dB" },
        { 0.5f, "0.00 dB" },
        { 0.75f, "6.00 dB" },
        { 1.0f, "12.00 dB" },
    };
    // Normalised 0 to 1 maps linearly onto -12 to 12 dB, so 0.25 gives -6 dB, and text parses back
    // to the same normalised value.
    for (const auto& s : shown)
    {
        EXPECT_EQ (trim.getText (s.normalised, 0), s.text);
        EXPECT_FLOAT_EQ (trim.getValueForText (s.text), s.normalised) << s.text;
    }
    // Text outside the range is clamped: 24 gives 1 and -30 dB gives 0.
    EXPECT_EQ (trim.getValueForText ("24"), 1.0f);
    EXPECT_EQ (trim.getValueForText ("-30 dB"), 0.0f);
    EXPECT_EQ (parameter (p, "Drive").getText (0.5f, 0), "5.0 x");
    EXPECT_FLOAT_EQ (parameter (p, "Drive").getValueForText ("2.5 x"), 0.25f);
}

TEST (GenericFramework, ForwardsByIndexAndPublishesNoMeter)
{
    GenericProcessor p;
    CallLog log;
    auto engine = std::make_unique<RecordingDsp> (log, 0.5);
    // recorder keeps a reference so the engine can still be inspected after ownership moves into
    // the processor.
    auto& recorder = *engine;
    p.setDsp (std::move (engine));
    p.prepareToPlay (44100.0, 32);
    processBlock (p);
    // A block with no parameter changes forwards nothing to the engine.
    EXPECT_TRUE (log.empty());

    parameter (p, "Shape").setValueNotifyingHost (0.0f);
    parameter (p, "Trim").setValueNotifyingHost (1.0f);
    processBlock (p);
    // Calls arrive in index order, Trim's 0 before Shape's 1, not in the order the values were
    // set.
    EXPECT_EQ (log, (std::vector<Call> { { Call::engine, 0, 1.0f }, { Call::engine, 1, 0.0f } }));
    EXPECT_TRUE (recorder.hostMeterQueries.empty());
    // The expected latency equals the 32-sample block size passed to prepareToPlay.
    EXPECT_EQ (p.getLatencySamples(), 32);
}
