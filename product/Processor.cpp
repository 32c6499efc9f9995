#include "Processor.h"

#include "../shared/base_processor/ParameterText.h"
#include "Dsp.h"

#include <cmath>

namespace Quill
{

namespace
{
// Display quantities of the raw 0..1 values, in double precision from the float raw value.
double inputDecibels (float v)    { return 48.0 * (double) v - 24.0; }
double thresholdDecibels (float v) { return 48.0 * (double) v - 48.0; }
double attackSeconds (float v)    { return std::exp ((double) v * 2.3025850929940455 - 4.605170185988091); }
double releaseSeconds (float v)   { return std::exp ((double) v * 2.302585092994046 - 1.3862943611198906); }
double scHighHertz (float v)      { return std::exp ((double) v * 6.396929655216146 + 2.995732273553991); }
double scLowHertz (float v)       { return std::exp ((double) v * 5.298317366548035 + 4.605170185988092); }

// Each control reads typed text back through the inverse of its own display, so that whatever
// a parameter shows parses back to the same position within the display's rounding.
float clampRaw (double v)
{
    if (! std::isfinite (v))
        return v > 0 ? 1.0f : 0.0f;
    return (float) juce::jlimit (0.0, 1.0, v);
}

float inputFromText (const juce::String& t)     { return clampRaw ((parseLeadingNumber (t) + 24.0) / 48.0); }
float thresholdFromText (const juce::String& t) { return clampRaw ((parseLeadingNumber (t) + 48.0) / 48.0); }

float logarithmicFromText (double quantity, double atZero, double ratio)
{
    if (! (quantity > 0.0))
        return 0.0f;
    return clampRaw (std::log (quantity / atZero) / std::log (ratio));
}

float attackFromText (const juce::String& t)  { return logarithmicFromText (parseLeadingNumber (t) / 1000.0, 0.01, 10.0); }
float releaseFromText (const juce::String& t) { return logarithmicFromText (parseLeadingNumber (t), 0.25, 10.0); }
float scHighFromText (const juce::String& t)  { return logarithmicFromText (parseLeadingNumber (t, true), 20.0, 600.0); }
float scLowFromText (const juce::String& t)   { return logarithmicFromText (parseLeadingNumber (t, true), 100.0, 200.0); }

struct ProgramRow
{
    const char* name;
    float values[13];
};

constexpr ProgramRow factoryPrograms[] = {
    { "Default",          { 1, 0, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 1, 0, 1, 0, 0.5f } },
    { "Slight Punch",     { 1, 0, 1, 0.503778f, 0.494972f, 0.762344f, 0.003054f, 0.354034f, 1, 0, 1, 0, 0.5f } },
    { "Smack",            { 1, 0, 1, 0.5f, 0.757898f, 0.166903f, 0.003054f, 0.354034f, 1, 0.841193f, 0.845781f, 0, 0.5f } },
    { "Tough Limit",      { 1, 1, 1, 0.508082f, 0.5f, 0.34625f, 0, 1, 1, 0, 1, 0, 0.5f } },
    { "Sticky Glue",      { 1, 0, 1, 0.5f, 0.5f, 0.509048f, 0.154219f, 0.166577f, 1, 0, 0.67848f, 0, 0.5f } },
    { "Vocal Tamer",      { 1, 0, 1, 0.69196f, 0.5f, 0.510994f, 0.5f, 0.5f, 1, 0, 1, 0, 0.5f } },
    { "Drum Group Tamer", { 1, 0, 1, 0.5f, 0.5f, 0.675994f, 0.003054f, 0.255526f, 1, 0, 1, 0, 0.5f } },
    { "Snare Drum",       { 1, 0, 1, 0.5f, 0.660128f, 0.36858f, 0.003054f, 0.354034f, 1, 0.352685f, 0.669034f, 0, 0.5f } },
    { "Bass Drum",        { 1, 0, 1, 0.5f, 0.660128f, 0.36858f, 0.003054f, 0.354034f, 1, 0.841193f, 0.845781f, 0, 0.5f } },
};
} // namespace

juce::AudioProcessor::BusesProperties FerrovoxProcessor::makeBusesProperties (juce::AudioProcessor::WrapperType wrapper)
{
    auto buses = BusesProperties()
                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // The framework's LV2 wrapper fails when a host leaves optional side-chain ports unconnected,
    // and the engine never listens to the side-chain: the LV2 build offers none.
    if (wrapper != juce::AudioProcessor::wrapperType_LV2)
        buses = buses.withInput ("Sidechain", juce::AudioChannelSet::stereo(), true);

    return buses;
}

FerrovoxProcessor::FerrovoxProcessor()
    : BaseProcessor (makeBusesProperties (juce::PluginHostType::getPluginLoadedAs()))
{
    dsp = std::make_unique<FerrovoxDsp> (this);
    initialise();
}

FerrovoxProcessor::~FerrovoxProcessor()
{
    inputMakeUpLink.reset();
    dsp.reset();
}

void FerrovoxProcessor::createParameters()
{
    addHostMeter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("Gain Reduction", 1), "Gain Reduction", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes()
            .withCategory (juce::AudioProcessorParameter::compressorLimiterGainReductionMeter)
            // The framework's default parse turns "nan" into a NaN value; a typed text must give a number.
            .withValueFromStringFunction ([] (const juce::String& text) {
                const float value = text.getFloatValue();
                return std::isfinite (value) ? value : 0.0f;
            })));

    const juce::StringArray offOn { "Off", "On" };
    const auto decibels = [] (double (*quantity) (float)) {
        return [quantity] (float v, int) { return formatParameterText (quantity (v), 2, " dB"); };
    };
    const auto hertz = [] (double (*quantity) (float)) {
        return [quantity] (float v, int) { return formatParameterText (quantity (v), 2, " Hz"); };
    };

    createChoicesParameter (0, "Power", offOn, 1);
    createChoicesParameter (1, "Mode", { "Comp", "Lim" }, 0);
    createChoicesParameter (2, "Link", { "DualM", "Stereo" }, 1);
    createFloatParameter (3, "Input", 0.5f, decibels (inputDecibels), inputFromText, 0, true);
    createFloatParameter (4, "MakeUp", 0.5f, decibels (inputDecibels), inputFromText, 0, true);
    createFloatParameter (5, "Thresh", 1.0f, decibels (thresholdDecibels), thresholdFromText, 0, false);
    createFloatParameter (6, "Attack", 0.5f,
                          [] (float v, int) { return formatParameterText (attackSeconds (v) * 1000.0, 1, " ms"); },
                          attackFromText, 0, false);
    createFloatParameter (7, "Release", 0.5f,
                          [] (float v, int) { return formatParameterText (releaseSeconds (v), 2, " s"); },
                          releaseFromText, 0, false);
    createFloatParameter (8, "Mix", 0.0f, 100.0f, 1.0f, " %", 0, false);
    createFloatParameter (9, "SC High", 0.0f, hertz (scHighHertz), scHighFromText, 0, false);
    createFloatParameter (10, "SC Low", 1.0f, hertz (scLowHertz), scLowFromText, 0, false);
    createChoicesParameter (11, "SC Listen", offOn, 0);
    createChoicesParameter (12, "VU Mode", { "In", "GR", "Out" }, 1);

    inputMakeUpLink = std::make_unique<ParameterLink> (valueTreeState, parameterIds[3], parameterIds[4],
                                                       ParameterLink::oppositeDirection);
}

void FerrovoxProcessor::createPresets()
{
    for (const auto& row : factoryPrograms)
    {
        auto& program = programs[(size_t) numPrograms];
        program.index = numPrograms;
        program.name = row.name;
        program.numValues = 13;
        for (size_t i = 0; i < 13; ++i)
            program.values[i] = row.values[i];
        ++numPrograms;
    }
}

bool FerrovoxProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! hasUsableMainBuses (layout))
        return false;
    if (layout.inputBuses.size() >= 2 && layout.inputBuses[1].size() > 2)
        return false;
    return true;
}

} // namespace Quill

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quill::FerrovoxProcessor();
}
