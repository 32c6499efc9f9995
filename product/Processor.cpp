/*
 * The plug-in's processor: it picks the buses for each plug-in format, installs the Ferrovox
 * engine, and registers a host gain-reduction meter, the controls and the factory programs. It
 * also builds the editor. The destructor releases the Input–MakeUp link before it clears the
 * engine.
 */
#include "Processor.h"

#include "Dsp.h"
#include "Editor.h"
#include "Parameters.h"

#include <cmath>

namespace Quill
{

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
    : BaseProcessor (makeBusesProperties (juce::PluginHostType::getPluginLoadedAs()), JucePlugin_Name)
{
    setDsp (std::make_unique<FerrovoxDsp>());
    initialise();
}

FerrovoxProcessor::~FerrovoxProcessor()
{
    // The link goes first, while the base class and its parameter state still exist, since bases
    // are destroyed after this body.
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
                // Text that parses to NaN or infinity gives 0: "nan" becomes 0, "0.4" stays 0.4.
                return std::isfinite (value) ? value : 0.0f;
            })));

    createControls (controlTable);

    // Input and MakeUp are tied with ParameterLink::oppositeDirection, so this must follow
    // createControls, which makes both parameters.
    inputMakeUpLink = std::make_unique<ParameterLink> (getValueTreeState(), getParameterId (indexOf (Control::input)),
                                                       getParameterId (indexOf (Control::makeUp)),
                                                       ParameterLink::oppositeDirection);
}

void FerrovoxProcessor::createPresets()
{
    addPrograms (controlTable, factoryPrograms);
}

bool FerrovoxProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (! hasUsableMainBuses (layout))
        return false;
    // The second input bus, the side-chain, may carry at most two channels: disabled, mono or
    // stereo passes, and 5.1 is rejected.
    if (layout.inputBuses.size() >= 2 && layout.inputBuses[1].size() > 2)
        return false;
    return true;
}

juce::AudioProcessorEditor* FerrovoxProcessor::createEditor()
{
    return new FerrovoxEditor (*this);
}

} // namespace Quill

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Quill::FerrovoxProcessor();
}
