#pragma once

#include <juce_core/juce_core.h>

namespace Quill
{

// The product's display rule for numbers: round to `decimals` places (halves away from zero),
// keep at most five characters, then the suffix. "-24.00" becomes "-24.0", 2424.27 becomes "2424.".
juce::String formatParameterText (double quantity, int decimals, const juce::String& suffix);

// The number at the start of a typed text ("-6 dB" gives -6, "2.4k" gives 2400 when a trailing
// k multiplier is allowed); text without a leading number reads as 0.
double parseLeadingNumber (const juce::String& text, bool allowKiloSuffix = false);

} // namespace Quill
