/*
 * Turns --set and --set-normalised texts into a parameter index and a normalised value, checked
 * against what each processor parameter accepts and displays. findIndex matches the name first.
 * valueFromText then reads a choice by case-blind comparison, or reads a number through
 * readQuantity against the unit the control shows. It rejects a value the parameter clamped to an
 * end of its range unless that end is what was typed. describe builds the help listing from the
 * same parameters, and checkProgram bounds --program.
 */
#include "ParameterSettings.h"

#include "product/Parameters.h"
#include "shared/base_processor/ParameterText.h"
#include "shared/dsp/Math.h"

#include <cctype>
#include <cmath>
#include <sstream>

namespace Quill::Render
{

namespace
{
// Strips only spaces and tabs from both ends; all-blank text becomes empty.
std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t");
    return text.substr (first, last - first + 1);
}

bool equalsIgnoringCase (const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // The unsigned char casts keep std::tolower defined for bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;
    return true;
}

// Length of the decimal number at the start of `text`, 0 when there is none.
std::size_t numberLength (const std::string& text)
{
    const auto number = readLeadingNumber (text);
    return number ? number->length : 0;
}

// The text a control shows after its number, such as "dB"; empty for choices.
std::string unitOf (const juce::RangedAudioParameter& parameter)
{
    // Reads the unit from the default value's display: "0.0 dB" has a 3-character number, leaving
    // " dB", which is trimmed to "dB".
    const auto shown = trim (parameter.getText (parameter.getDefaultValue(), 0).toStdString());
    return trim (shown.substr (numberLength (shown)));
}

// Half a step of the last digit the control shows: typed numbers this close to the end of the
// range are what the control displays there.
double displayTolerance (const std::string& shownNumber)
{
    const auto point = shownNumber.find ('.');
    int decimals = 0;
    if (point != std::string::npos)
        decimals = (int) (shownNumber.size() - point - 1);
    // "12.50" has two decimals, giving 0.005; the factor just above one lets a typed value exactly
    // half a step away survive rounding.
    return 0.5 * DSP::Math::pow (10.0, -decimals) * (1.0 + 1.0e-9);
}

std::string joined (const juce::StringArray& items)
{
    return items.joinIntoString (", ").toStdString();
}
} // namespace

bool readQuantity (const std::string& text, const std::string& unit, bool allowKiloSuffix, double& quantity)
{
    const auto trimmed = trim (text);
    const auto number = readLeadingNumber (trimmed);
    if (! number)
        return false;

    auto rest = trim (trimmed.substr (number->length));
    double multiplier = 1.0;
    // Example: "2.5 kHz" with unit "Hz" and the suffix allowed reads 2.5, strips the k, matches
    // "Hz" and yields 2500.
    if (allowKiloSuffix && ! rest.empty() && (rest[0] == 'k' || rest[0] == 'K'))
    {
        multiplier = 1000.0;
        rest = trim (rest.substr (1));
    }

    // A bare number with no unit is accepted; any other trailing text must be the unit, in any
    // case.
    if (! rest.empty() && ! equalsIgnoringCase (rest, unit))
        return false;

    quantity = number->value * multiplier;
    return true;
}

ParameterCatalogue::ParameterCatalogue (BaseProcessor& p) : processor (p) {}

juce::RangedAudioParameter& ParameterCatalogue::parameterAt (int index) const
{
    auto* parameter = processor.getValueTreeState().getParameter (processor.getParameterId (index));
    jassert (parameter != nullptr);
    return *parameter;
}

int ParameterCatalogue::findIndex (const std::string& name) const
{
    const auto wanted = trim (name);
    int caseInsensitiveMatch = -1;
    juce::StringArray known;

    for (int i = 0; i < processor.getNumIndexedParameters(); ++i)
    {
        const auto id = processor.getParameterId (i).toStdString();
        // An exact id wins at once, even over a case-insensitive match found earlier; failing
        // that, the last case-insensitive match is used.
        if (id == wanted)
            return i;
        if (equalsIgnoringCase (id, wanted))
            caseInsensitiveMatch = i;
        known.add (id);
    }
    if (caseInsensitiveMatch >= 0)
        return caseInsensitiveMatch;

    // Meters are looked up only after no control matched, so that a meter name gets a clearer
    // message than "unknown control".
    for (int j = 0; j < processor.getNumHostMeters(); ++j)
        if (equalsIgnoringCase (processor.getHostMeterId (j).toStdString(), wanted))
            throw UsageError ("'" + wanted + "' is a meter the processor writes, not a control");

    throw UsageError ("unknown control '" + wanted + "'; the controls are: " + joined (known));
}

float ParameterCatalogue::valueFromNormalisedText (const std::string& name, const std::string& text)
{
    const auto trimmed = trim (text);
    const auto number = readLeadingNumber (trimmed);
    // The number must be the whole text, so "0.5x" or "half" is refused; both ends, 0 and 1, are
    // allowed.
    if (! number || number->length != trimmed.size())
        throw UsageError ("--set-normalised " + name + ": '" + text + "' is not a number");
    const double value = number->value;
    if (value < 0.0 || value > 1.0)
        throw UsageError ("--set-normalised " + name + ": " + trimmed + " is outside 0 to 1");
    return (float) value;
}

float ParameterCatalogue::valueFromText (int index, const std::string& text) const
{
    auto& parameter = parameterAt (index);
    const auto name = processor.getParameterId (index).toStdString();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // Choices compare case-insensitively after trimming, and the parameter is then given its
        // own spelling of the option.
        for (const auto& option : choice->choices)
            if (equalsIgnoringCase (option.toStdString(), trim (text)))
                return parameter.getValueForText (option);
        throw UsageError ("--set " + name + ": '" + text + "' is not one of " + joined (choice->choices));
    }

    const auto unit = unitOf (parameter);
    const bool allowKilo = controlTable[(std::size_t) index].allowKiloSuffix;
    double typed = 0.0;
    // readQuantity only validates the text here; the value itself comes from the parameter's own
    // conversion of the text as given.
    if (! readQuantity (text, unit, allowKilo, typed))
        throw UsageError ("--set " + name + ": cannot read '" + text + "' as a number in " + unit);

    const float value = parameter.getValueForText (juce::String (text));

    // The control clamps what it cannot show; a value that landed on an end of the range is
    // accepted only if that end is what the user typed, within the display's last digit.
    if (value <= 0.0f || value >= 1.0f)
    {
        // Example: if the top end shows "12.0 dB", "12.04" is within 0.05 of 12 and is accepted,
        // while "13", which lands on the same end, is refused.
        const auto shown = trim (parameter.getText (value, 0).toStdString());
        double edge = 0.0;
        readQuantity (shown, unit, allowKilo, edge);
        if (std::abs (typed - edge) > displayTolerance (shown.substr (0, numberLength (shown))))
            throw UsageError ("--set " + name + ": '" + text + "' is outside the range "
                              + parameter.getText (0.0f, 0).toStdString() + " to "
                              + parameter.getText (1.0f, 0).toStdString());
    }
    return value;
}

ResolvedSetting ParameterCatalogue::resolve (const ParameterSetting& setting) const
{
    ResolvedSetting resolved;
    resolved.index = findIndex (setting.name);
    const auto id = processor.getParameterId (resolved.index).toStdString();
    // Messages use the control's id as the processor spells it, not the name as typed.
    resolved.normalisedValue = setting.normalised ? valueFromNormalisedText (id, setting.value)
                                                  : valueFromText (resolved.index, setting.value);
    return resolved;
}

void ParameterCatalogue::checkProgram (int program) const
{
    const int count = processor.getNumPrograms();
    // A processor with no programs refuses every number and reports the range as 0 to -1.
    if (program < 0 || program >= count)
        throw UsageError ("--program expects a number from 0 to " + std::to_string (count - 1) + ", not "
                          + std::to_string (program));
}

std::string ParameterCatalogue::describe() const
{
    std::ostringstream out;
    out << "Controls (--set NAME=TEXT):\n";
    for (const auto& info : controlTable)
    {
        auto& parameter = parameterAt (indexOf (info.control));
        const std::string id (info.id);
        // Pads ids to an 11-column field; longer ids get a single space.
        out << "  " << id << std::string (id.size() < 11 ? 11 - id.size() : 1, ' ');

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
            out << "choices " << joined (choice->choices);
        else
            out << parameter.getText (0.0f, 0) << " to " << parameter.getText (1.0f, 0);

        out << " (default " << parameter.getText (parameter.getDefaultValue(), 0) << ")\n";
    }

    out << "Factory programs (--program N):\n";
    // Programs are listed by the index --program takes.
    for (int p = 0; p < processor.getNumPrograms(); ++p)
        out << "  " << p << "  " << processor.getProgramName (p) << "\n";
    return out.str();
}

} // namespace Quill::Render
