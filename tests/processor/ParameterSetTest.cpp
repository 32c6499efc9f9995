// The product's parameters as the host sees them: order, IDs, ranges, defaults, texts both ways.

#include "BaseProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "tests/golden/ParameterDump.h"

#include <cmath>

using namespace ProcessorTest;
using Quill::FerrovoxProcessor;
using Probe = Quill::BaseProcessorProbe;

namespace
{
using Quill::Control;

// The processor's own index of a parameter, "none" for the meter.
std::string processorIndexOf (FerrovoxProcessor& p, const juce::AudioProcessorParameter& parameter)
{
    // The cast to a reference throws if the parameter carries no ID. The search is linear over the
    // indexed parameters, and the meter is not among them, so it falls through to "none".
    const auto& id = dynamic_cast<const juce::AudioProcessorParameterWithID&> (parameter).paramID;
    for (int i = 0; i < p.getNumIndexedParameters(); ++i)
        if (p.getParameterId (i) == id)
            return std::to_string (i);
    return "none";
}
} // namespace

// IDs, names, kinds, ranges, defaults, choices and texts both ways, against the one golden file
// every plug-in format is compared with too.
TEST (ParameterSet, MatchesTheGoldenDump)
{
    FerrovoxProcessor p;
    // Every parameter is dumped in host order, each labelled with its processor index, then
    // compared with the processor's reading of the golden file.
    const auto dump = Quill::ParameterDump::dumpOf (Quill::ParameterDump::inHostOrder (p, p.getParameters().size()),
                                                    [&p] (const auto& parameter) { return processorIndexOf (p, parameter); });
    Quill::ParameterDump::expectMatchesGolden (dump, Quill::ParameterDump::processorReading());
}

// The host's list is the meter, then every control of the table in index order.
TEST (ParameterSet, HostSeesTheMeterThenTheTableInIndexOrder)
{
    // Host position 0 is the meter, so the control at processor index i must sit at host position
    // 1 + i.
    FerrovoxProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 1 + Quill::numControls);
    EXPECT_EQ (p.getNumHostMeters(), 1);
    EXPECT_EQ (p.getHostMeterId (0), "Gain Reduction");
    EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[0])->paramID, "Gain Reduction");
    EXPECT_EQ (p.getNumIndexedParameters(), Quill::numControls);
    for (const auto& info : Quill::controlTable)
    {
        const int index = Quill::indexOf (info.control);
        EXPECT_EQ (p.getParameterId (index), idOf (info.control));
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID*> (params[1 + index])->paramID, idOf (info.control));
    }
}

// Right after construction, with no preparation, both the stored raw value and the last value sent
// towards the engine must equal each control's table default.
TEST (ParameterSet, TheEngineStartsFromEveryDefault)
{
    FerrovoxProcessor p;
    for (const auto& info : Quill::controlTable)
    {
        EXPECT_EQ (rawValue (p, info.control), info.defaultValue) << info.id;
        EXPECT_EQ (Probe::lastSentValue (p, Quill::indexOf (info.control)), info.defaultValue) << info.id;
    }
}

// Non-choice parameters are skipped through the failed cast. For each choice index i, the
// normalised value convertTo0to1(i) must show the choice's text, parse back from it exactly, and
// store i as the raw value once set.
TEST (ParameterSet, ChoiceTextsAtEveryIndex)
{
    FerrovoxProcessor p;
    for (auto* each : p.getParameters())
    {
        const auto* choice = dynamic_cast<juce::AudioParameterChoice*> (each);
        if (choice == nullptr)
            continue;
        auto& param = parameter (p, choice->paramID);
        for (int i = 0; i < choice->choices.size(); ++i)
        {
            SCOPED_TRACE (choice->paramID + " choice " + juce::String (i));
            const float normalised = param.convertTo0to1 ((float) i);
            EXPECT_EQ (param.getText (normalised, 0), choice->choices[i]);
            EXPECT_EQ (param.getValueForText (choice->choices[i]), normalised);
            param.setValueNotifyingHost (normalised);
            EXPECT_EQ (rawValue (p, choice->paramID), (float) i);
        }
    }
}

// getText takes a normalised value. Input and MakeUp map linearly to -24..24 dB: 0.49 gives -24 +
// 48 * 0.49 = -0.48. The side-chain filters are logarithmic: SC High 20..12000 Hz at 0.5 gives
// sqrt(20 * 12000) = 489.9, and at 0.75 gives 20 * 600^0.75 = 2424.
TEST (ParameterSet, WorkedValueTexts)
{
    const struct
    {
        const char* id;
        float raw;
        const char* text;
    } worked[] = {
        { "Input", 0.0f, "-24.0 dB" },
        { "Input", 0.49f, "-0.48 dB" },
        { "Input", 0.75f, "12.00 dB" },
        { "Input", 1.0f, "24.00 dB" },
        { "Thresh", 0.0f, "-48.0 dB" },
        { "Attack", 0.0f, "10.0 ms" },
        { "Attack", 1.0f, "100.0 ms" },
        { "Mix", 0.5f, "50.00 %" },
        { "SC High", 0.5f, "489.9 Hz" },
        { "SC High", 0.75f, "2424. Hz" },
        { "SC High", 1.0f, "12000 Hz" },
        { "SC Low", 0.0f, "100.0 Hz" },
        { "SC Low", 0.5f, "1414. Hz" },
        // Rounded to zero from below: no minus sign on a zero.
        { "Input", 0.4999999f, "0.00 dB" },
        { "Thresh", 0.9999999f, "0.00 dB" },
        // Release follows its formula, 10^v / 4 seconds, with two decimals.
        { "Release", 0.354034f, "0.56 s" },
        { "Release", 0.166577f, "0.37 s" },
        { "Release", 0.255526f, "0.45 s" },
    };
    FerrovoxProcessor p;
    for (const auto& w : worked)
        EXPECT_EQ (parameter (p, w.id).getText (w.raw, 0), w.text) << w.id << " at " << w.raw;
}

// Parsing clamps to the range ("150" for Mix gives 1, "30" dB for Input gives 1). Units are
// optional, and "12k" is read as thousands, since 12 Hz would clamp to 0. Unparsable text, NaN and
// either infinity all give 0. For example, Input "+6" gives (6 + 24) / 48 = 0.625.
TEST (ParameterSet, TypedTextsGiveTheValueTheyName)
{
    const struct
    {
        const char* id;
        const char* text;
        float normalised;
    } typed[] = {
        { "Mix", "50", 0.5f },
        { "Mix", "150", 1.0f },
        { "Mix", "-20", 0.0f },
        { "Mix", "25.5 %", 0.255f },
        { "Mix", "abc", 0.0f },
        { "Input", "0 dB", 0.5f },
        { "Input", "12", 0.75f },
        { "Input", "-24", 0.0f },
        { "Input", "30", 1.0f },
        { "Input", "-0.48 dB", 0.49f },
        { "Input", "+6", 0.625f },
        { "MakeUp", "-12 dB", 0.25f },
        { "Thresh", "-24", 0.5f },
        { "Thresh", "0.00 dB", 1.0f },
        { "Thresh", "6", 1.0f },
        { "Thresh", "-60", 0.0f },
        { "Attack", "10 ms", 0.0f },
        { "Attack", "100.0 ms", 1.0f },
        { "Attack", "5", 0.0f },
        { "Attack", "31.6227766", 0.5f },
        { "Attack", "1000", 1.0f },
        { "Release", "0.25 s", 0.0f },
        { "Release", "2.5", 1.0f },
        { "Release", "0.7905694", 0.5f },
        { "Release", "0", 0.0f },
        { "Release", "9", 1.0f },
        { "SC High", "20", 0.0f },
        { "SC High", "12000 Hz", 1.0f },
        { "SC High", "489.89795", 0.5f },
        { "SC High", "12k", 1.0f },
        { "SC High", "5", 0.0f },
        { "SC Low", "100.0 Hz", 0.0f },
        { "SC Low", "20000", 1.0f },
        { "SC Low", "1414.2136 Hz", 0.5f },
        { "SC Low", "abc", 0.0f },
        { "Gain Reduction", "0.25", 0.25f },
        { "Gain Reduction", "2", 1.0f },
        { "Gain Reduction", "nan", 0.0f },
        { "Gain Reduction", "-nan", 0.0f },
        { "Gain Reduction", "inf", 0.0f },
        { "Mix", "nan", 0.0f },
        { "Attack", "inf", 0.0f },
    };
    FerrovoxProcessor p;
    for (const auto& t : typed)
        EXPECT_NEAR (parameter (p, t.id).getValueForText (t.text), t.normalised, 2.0e-6f) << t.id << " \"" << t.text << "\"";
}

// Whatever a control shows, typed back in, lands on a value that shows the same text.
TEST (ParameterSet, EveryShownTextParsesBackToItsOwnValue)
{
    // Choices are skipped because their texts are covered above. For the other controls, all 2001
    // steps from 0 to 1 must parse back inside 0..1, show the same text again, and land within
    // 0.01 of the start. ASSERT ends the test at the first failing step.
    FerrovoxProcessor p;
    for (const auto& info : Quill::controlTable)
    {
        if (info.kind == Quill::ControlKind::choice)
            continue;
        auto& param = parameter (p, info.control);
        for (int step = 0; step <= 2000; ++step)
        {
            const float v = (float) step / 2000.0f;
            const auto shown = param.getText (v, 0);
            const float parsed = param.getValueForText (shown);
            ASSERT_GE (parsed, 0.0f) << info.id << " " << shown;
            ASSERT_LE (parsed, 1.0f) << info.id << " " << shown;
            ASSERT_EQ (param.getText (parsed, 0), shown) << info.id << " at " << v;
            ASSERT_NEAR (parsed, v, 0.01f) << info.id << " " << shown;
        }
    }
}

// Every parameter, the meter included, is flipped to the far end, so each one moves by at least
// 0.5. The log is cleared after the priming block, so only these moves count. The engine's indexes
// must be exactly the table's, in table order, with no entry for the meter.
TEST (ParameterSet, TheMeterNeverReachesTheEngineButEveryControlDoesByItsIndex)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    processBlock (p);

    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.0f : 1.0f);
    p.log.clear();
    processBlock (p);

    std::vector<int> indexes, expected;
    for (const auto& c : engineCalls (p.log))
        indexes.push_back (c.index);
    for (const auto& info : Quill::controlTable)
        expected.push_back (Quill::indexOf (info.control));
    EXPECT_EQ (indexes, expected);
}

// A choice is forwarded as its index, as a float: vuMode "Out" reaches the engine as 2. With no
// priming block, the log must still hold only this one call.
TEST (ParameterSet, ChoicesReachTheEngineAsTheirIndex)
{
    const struct
    {
        Control control;
        const char* choice;
        float forwarded;
    } cases[] = {
        { Control::vuMode, "Out", 2.0f },
        { Control::vuMode, "In", 0.0f },
        { Control::mode, "Lim", 1.0f },
        { Control::power, "Off", 0.0f },
        { Control::link, "DualM", 0.0f },
        { Control::scListen, "On", 1.0f },
    };
    for (const auto& c : cases)
    {
        ObservedProcessor p;
        p.useRecordingEngine();
        p.prepareToPlay (44100.0, 64);
        auto& param = parameter (p, c.control);
        param.setValueNotifyingHost (param.getValueForText (c.choice));
        processBlock (p);
        EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (c.control, c.forwarded) })) << idOf (c.control) << " " << c.choice;
    }
}
