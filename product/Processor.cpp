#include "Processor.h"

#include "../shared/base_processor/ParameterText.h"
#include "Dsp.h"
#include "Parameters.h"

#include <cmath>

namespace Quill
{

namespace
{
// Typed text reads back through the inverse of the control's own display, so that whatever a
// parameter shows parses back to the same position within the display's rounding.
float clampRaw (double v)
{
    if (! std::isfinite (v))
        return v > 0 ? 1.0f : 0.0f;
    return (float) juce::jlimit (0.0, 1.0, v);
}

std::function<juce::String (float, int)> textOf (const ControlInfo& info)
{
    return [&info] (float v, int) { return formatParameterText (info.toUnit (v) * info.textScale, info.decimals, info.suffix); };
}

std::function<float (const juce::String&)> valueOf (const ControlInfo& info)
{
    return [&info] (const juce::String& text) {
        const double quantity = parseLeadingNumber (text, info.allowKiloSuffix) / info.textScale;
        // Only positive quantities have a place on a logarithmic scale.
        if (info.kind == ControlKind::logarithmic && ! (quantity > 0.0))
            return 0.0f;
        return clampRaw (info.fromUnit (quantity));
    };
}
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
    setDsp (std::make_unique<FerrovoxDsp>());
    initialise();
}

FerrovoxProcessor::~FerrovoxProcessor()
{
    inputMakeUpLink.reset();
    setDsp (nullptr);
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

    for (const auto& info : controlTable)
    {
        const int index = indexOf (info.control);
        const juce::String id (info.id.data(), info.id.size());
        switch (info.kind)
        {
            case ControlKind::choice:
            {
                juce::StringArray names;
                for (int i = 0; i < info.numChoices; ++i)
                    names.add (info.choices[(size_t) i]);
                createChoicesParameter (index, id, names, (int) info.defaultValue);
                break;
            }
            case ControlKind::percentage:
            {
                // The family's rule for ranges shows the row's quantity between its two ends.
                const auto shownAt = [&info] (float v) { return (float) (info.toUnit (v) * info.textScale); };
                createFloatParameter (index, id, shownAt (0.0f), shownAt (1.0f), info.defaultValue, info.suffix, info.isMeta,
                                      info.decimals);
                break;
            }
            case ControlKind::linear:
            case ControlKind::logarithmic:
                createFloatParameter (index, id, info.defaultValue, textOf (info), valueOf (info), info.isMeta);
                break;
        }
    }

    inputMakeUpLink = std::make_unique<ParameterLink> (getValueTreeState(), getParameterId (indexOf (Control::input)),
                                                       getParameterId (indexOf (Control::makeUp)),
                                                       ParameterLink::oppositeDirection);
}

void FerrovoxProcessor::createPresets()
{
    for (const auto& row : factoryPrograms)
    {
        const auto values = programValues (row);
        addProgram (row.name, values.data(), (int) values.size());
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
