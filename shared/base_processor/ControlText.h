#pragma once

#include "ControlTable.h"

#include <juce_core/juce_core.h>

namespace Quill
{

// How a continuous control of a table reads as text and how typed text reads back: through the
// inverse of the control's own display, so that whatever a parameter shows parses back to the
// same position within the display's rounding. Choices use the framework's own choice texts.
juce::String controlText (const ControlDescription& control, float normalised);
float controlValueForText (const ControlDescription& control, const juce::String& text);

} // namespace Quill
