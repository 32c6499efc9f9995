#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string_view>

namespace Quill
{

// The product's display rule for numbers: round to `decimals` places (halves away from zero),
// keep at most five characters, then the suffix. "-24.00" becomes "-24.0", 2424.27 becomes "2424.".
juce::String formatParameterText (double quantity, int decimals, const juce::String& suffix);

// The decimal number a text starts with (sign, digits, point, exponent; no spaces before it),
// read the same whatever the locale, and how many characters it takes. Nothing when the text
// starts with no number or the number is beyond what a double holds.
struct LeadingNumber
{
    double value = 0.0;
    std::size_t length = 0;
};
std::optional<LeadingNumber> readLeadingNumber (std::string_view text);

// The number at the start of a typed text ("-6 dB" gives -6, "2.4k" gives 2400 when a trailing
// k multiplier is allowed); text without a leading number reads as 0.
double parseLeadingNumber (const juce::String& text, bool allowKiloSuffix = false);

} // namespace Quill
