// The product's parameters as the host sees them: order, IDs, ranges, defaults, texts both ways.

#include "BaseProcessorProbe.h"
#include "ProcessorTestSupport.h"

#include <cmath>

using namespace ProcessorTest;
using Quill::FerrovoxProcessor;
using Probe = Quill::BaseProcessorProbe;

namespace
{
enum class Kind
{
    meter,
    floating,
    choice
};

struct ParameterRow
{
    int hostIndex;
    int index; // -1: no parameter index (the meter)
    const char* id;
    Kind kind;
    std::vector<const char*> choices;
    float defaultRaw;
    const char* defaultText;
    bool meta;
    const char* textAt0;
    const char* textAtHalf; // a two-way choice at exactly one half rounds to its first entry
    const char* textAt1;
};

const std::vector<ParameterRow>& parameterTable()
{
    static const std::vector<ParameterRow> rows {
        { 0, -1, "Gain Reduction", Kind::meter, {}, 0.0f, "0.0000000", false, "0.0000000", "0.5000000", "1.0000000" },
        { 1, 0, "Power", Kind::choice, { "Off", "On" }, 1.0f, "On", false, "Off", "Off", "On" },
        { 2, 1, "Mode", Kind::choice, { "Comp", "Lim" }, 0.0f, "Comp", false, "Comp", "Comp", "Lim" },
        { 3, 2, "Link", Kind::choice, { "DualM", "Stereo" }, 1.0f, "Stereo", false, "DualM", "DualM", "Stereo" },
        { 4, 3, "Input", Kind::floating, {}, 0.5f, "0.00 dB", true, "-24.0 dB", "0.00 dB", "24.00 dB" },
        { 5, 4, "MakeUp", Kind::floating, {}, 0.5f, "0.00 dB", true, "-24.0 dB", "0.00 dB", "24.00 dB" },
        { 6, 5, "Thresh", Kind::floating, {}, 1.0f, "0.00 dB", false, "-48.0 dB", "-24.0 dB", "0.00 dB" },
        { 7, 6, "Attack", Kind::floating, {}, 0.5f, "31.6 ms", false, "10.0 ms", "31.6 ms", "100.0 ms" },
        { 8, 7, "Release", Kind::floating, {}, 0.5f, "0.79 s", false, "0.25 s", "0.79 s", "2.50 s" },
        { 9, 8, "Mix", Kind::floating, {}, 1.0f, "100.0 %", false, "0.00 %", "50.00 %", "100.0 %" },
        { 10, 9, "SC High", Kind::floating, {}, 0.0f, "20.00 Hz", false, "20.00 Hz", "489.9 Hz", "12000 Hz" },
        { 11, 10, "SC Low", Kind::floating, {}, 1.0f, "20000 Hz", false, "100.0 Hz", "1414. Hz", "20000 Hz" },
        { 12, 11, "SC Listen", Kind::choice, { "Off", "On" }, 0.0f, "Off", false, "Off", "Off", "On" },
        { 13, 12, "VU Mode", Kind::choice, { "In", "GR", "Out" }, 1.0f, "GR", false, "In", "GR", "Out" },
    };
    return rows;
}

const std::vector<const char*>& floatControlIds()
{
    static const std::vector<const char*> ids { "Input", "MakeUp", "Thresh", "Attack", "Release", "Mix", "SC High", "SC Low" };
    return ids;
}
} // namespace

TEST (ParameterSet, HostSeesFourteenParametersInTheTableOrder)
{
    FerrovoxProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 14);
    for (const auto& row : parameterTable())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[row.hostIndex]);
        ASSERT_NE (withId, nullptr) << row.id;
        EXPECT_EQ (withId->paramID, row.id);
        EXPECT_EQ (withId->getName (100), row.id);
        EXPECT_EQ (withId->getVersionHint(), 1) << row.id;
        if (row.index >= 0)
            EXPECT_EQ (p.getParameterId (row.index), row.id);
    }
    EXPECT_EQ (p.getNumIndexedParameters(), 13);
    EXPECT_EQ (p.getNumHostMeters(), 1);
    EXPECT_EQ (p.getHostMeterId (0), "Gain Reduction");
}

TEST (ParameterSet, KindsRangesStepsAndAttributes)
{
    FerrovoxProcessor p;
    for (const auto& row : parameterTable())
    {
        SCOPED_TRACE (row.id);
        auto& param = parameter (p, row.id);
        const auto& range = param.getNormalisableRange();
        EXPECT_TRUE (param.isAutomatable());
        EXPECT_FALSE (param.isOrientationInverted());
        EXPECT_EQ (param.isMetaParameter(), row.meta);
        EXPECT_EQ (param.getLabel(), "");
        EXPECT_EQ (range.start, 0.0f);
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        if (row.kind == Kind::choice)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param);
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->choices, juce::StringArray (row.choices.data(), (int) row.choices.size()));
            EXPECT_EQ (param.getNumSteps(), (int) row.choices.size());
            EXPECT_EQ (range.end, (float) row.choices.size() - 1.0f);
            EXPECT_EQ (range.interval, 1.0f);
            EXPECT_EQ (param.getCategory(), juce::AudioProcessorParameter::genericParameter);
        }
        else
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (&param), nullptr);
            EXPECT_EQ (param.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
            EXPECT_EQ (range.end, 1.0f);
            EXPECT_EQ (range.interval, 0.0f);
            EXPECT_EQ (param.getCategory(), row.kind == Kind::meter
                                                ? juce::AudioProcessorParameter::compressorLimiterGainReductionMeter
                                                : juce::AudioProcessorParameter::genericParameter);
        }
    }
}

TEST (ParameterSet, DefaultsReadBackAsTheirRawValuesAndTexts)
{
    FerrovoxProcessor p;
    for (const auto& row : parameterTable())
    {
        SCOPED_TRACE (row.id);
        auto& param = parameter (p, row.id);
        EXPECT_EQ (rawValue (p, row.id), row.defaultRaw);
        EXPECT_EQ (param.convertFrom0to1 (param.getDefaultValue()), row.defaultRaw);
        EXPECT_EQ (param.getCurrentValueAsText(), row.defaultText);
        if (row.index >= 0)
            EXPECT_EQ (Probe::lastSentValue (p, row.index), row.defaultRaw);
    }
}

TEST (ParameterSet, TextsAtBothEndsAndTheMiddle)
{
    FerrovoxProcessor p;
    for (const auto& row : parameterTable())
    {
        SCOPED_TRACE (row.id);
        auto& param = parameter (p, row.id);
        EXPECT_EQ (param.getText (0.0f, 0), row.textAt0);
        EXPECT_EQ (param.getText (0.5f, 0), row.textAtHalf);
        EXPECT_EQ (param.getText (1.0f, 0), row.textAt1);
    }
}

TEST (ParameterSet, ChoiceTextsAtEveryIndex)
{
    FerrovoxProcessor p;
    for (const auto& row : parameterTable())
    {
        if (row.kind != Kind::choice)
            continue;
        auto& param = parameter (p, row.id);
        for (int i = 0; i < (int) row.choices.size(); ++i)
        {
            SCOPED_TRACE (std::string (row.id) + " choice " + std::to_string (i));
            const float normalised = param.convertTo0to1 ((float) i);
            EXPECT_EQ (param.getText (normalised, 0), row.choices[(size_t) i]);
            EXPECT_EQ (param.getValueForText (row.choices[(size_t) i]), normalised);
            param.setValueNotifyingHost (normalised);
            EXPECT_EQ (rawValue (p, row.id), (float) i);
        }
    }
}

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
    FerrovoxProcessor p;
    for (const auto* id : floatControlIds())
    {
        auto& param = parameter (p, id);
        for (int step = 0; step <= 2000; ++step)
        {
            const float v = (float) step / 2000.0f;
            const auto shown = param.getText (v, 0);
            const float parsed = param.getValueForText (shown);
            ASSERT_GE (parsed, 0.0f) << id << " " << shown;
            ASSERT_LE (parsed, 1.0f) << id << " " << shown;
            ASSERT_EQ (param.getText (parsed, 0), shown) << id << " at " << v;
            ASSERT_NEAR (parsed, v, 0.01f) << id << " " << shown;
        }
    }
}

TEST (ParameterSet, TheMeterNeverReachesTheEngineButEveryControlDoesByItsIndex)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    processBlock (p);

    for (const auto& row : parameterTable())
    {
        auto& param = parameter (p, row.id);
        param.setValueNotifyingHost (param.getValue() > 0.5f ? 0.0f : 1.0f);
    }
    p.log.clear();
    processBlock (p);

    std::vector<int> indexes;
    for (const auto& c : engineCalls (p.log))
        indexes.push_back (c.index);
    EXPECT_EQ (indexes, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }));
}

TEST (ParameterSet, ChoicesReachTheEngineAsTheirIndex)
{
    const struct
    {
        const char* id;
        const char* choice;
        int index;
        float forwarded;
    } cases[] = {
        { "VU Mode", "Out", 12, 2.0f },
        { "VU Mode", "In", 12, 0.0f },
        { "Mode", "Lim", 1, 1.0f },
        { "Power", "Off", 0, 0.0f },
        { "Link", "DualM", 2, 0.0f },
        { "SC Listen", "On", 11, 1.0f },
    };
    for (const auto& c : cases)
    {
        ObservedProcessor p;
        p.useRecordingEngine();
        p.prepareToPlay (44100.0, 64);
        auto& param = parameter (p, c.id);
        param.setValueNotifyingHost (param.getValueForText (c.choice));
        processBlock (p);
        EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { { Call::engine, c.index, c.forwarded } })) << c.id << " " << c.choice;
    }
}
