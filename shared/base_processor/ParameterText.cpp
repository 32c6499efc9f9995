#include "ParameterText.h"

#include <cmath>

namespace Quill
{

juce::String formatParameterText (double quantity, int decimals, const juce::String& suffix)
{
    const double scaled = quantity * std::pow (10.0, decimals);
    const double rounded = std::round (scaled);

    // Values no parameter can show (non-finite, absurdly large) still give a readable text.
    if (! std::isfinite (rounded) || std::abs (rounded) > 9.0e15)
        return juce::String (std::isnan (quantity) ? "nan" : (quantity < 0 ? "-inf" : "inf")) + suffix;

    const auto magnitude = (long long) std::abs (rounded);
    juce::String digits (magnitude);
    if (digits.length() <= decimals)
        digits = juce::String::repeatedString ("0", decimals + 1 - digits.length()) + digits;

    juce::String text = decimals > 0 ? digits.dropLastCharacters (decimals) + "." + digits.getLastCharacters (decimals)
                                     : digits;
    if (rounded < 0)
        text = "-" + text;

    return text.substring (0, 5) + suffix;
}

double parseLeadingNumber (const juce::String& text, bool allowKiloSuffix)
{
    const auto trimmed = text.trimStart();
    const auto numberPart = trimmed.initialSectionContainingOnly ("+-0123456789.eE");
    double value = numberPart.getDoubleValue();
    if (! std::isfinite (value))
        value = 0.0;

    if (allowKiloSuffix)
    {
        const auto rest = trimmed.substring (numberPart.length()).trimStart();
        if (rest.startsWithIgnoreCase ("k"))
            value *= 1000.0;
    }
    return value;
}

} // namespace Quill
