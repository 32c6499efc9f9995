#pragma once

#include "RenderOptions.h"

#include "shared/base_processor/BaseProcessor.h"

#include <string>

namespace Quill::Render
{

// A --set or --set-normalised turned into what the processor takes: a parameter index and the
// normalised value for it.
struct ResolvedSetting
{
    int index = -1;
    float normalisedValue = 0.0f;
};

// Reads control names and values the way the processor's own parameters read them, and refuses
// what they would silently bend: unknown names, text that is no number of the control's unit,
// numbers the control cannot show (the parameter would clamp them), unknown choices.
class ParameterCatalogue
{
public:
    explicit ParameterCatalogue (BaseProcessor& processor);

    // Throws UsageError naming the control and the offending text.
    ResolvedSetting resolve (const ParameterSetting& setting) const;

    // Every control with its range or choices and default, then the factory programs.
    std::string describe() const;

    // Throws UsageError unless the processor has this program.
    void checkProgram (int program) const;

private:
    int findIndex (const std::string& name) const;
    juce::RangedAudioParameter& parameterAt (int index) const;
    float valueFromText (int index, const std::string& text) const;
    static float valueFromNormalisedText (const std::string& name, const std::string& text);

    BaseProcessor& processor;
};

// The number a control's text starts with, in the control's unit. `unit` is the text the
// control shows after its number ("dB", "Hz", ...); where the control allows it, a "k" before
// the unit multiplies by 1000. Returns false when the text is not a number optionally followed
// by that unit.
bool readQuantity (const std::string& text, const std::string& unit, bool allowKiloSuffix, double& quantity);

} // namespace Quill::Render
