/*
 * Converts between a control's normalised position and its text. controlText maps the position to
 * the control's unit, scales it by textScale and formats it. controlValueForText undoes each step
 * in reverse order and clamps the result to 0..1.
 */
#include "ControlText.h"

#include "ParameterText.h"

#include <cmath>

namespace Quill
{

namespace
{
float clampNormalised (double v)
{
    // Infinities land on the nearer end. NaN compares false with 0, so it gives 0.
    if (! std::isfinite (v))
        return v > 0 ? 1.0f : 0.0f;
    return (float) juce::jlimit (0.0, 1.0, v);
}
} // namespace

juce::String controlText (const ControlDescription& control, float normalised)
{
    return formatParameterText (control.toUnit (normalised) * control.textScale, control.decimals, control.suffix);
}

float controlValueForText (const ControlDescription& control, const juce::String& text)
{
    const double quantity = parseLeadingNumber (text, control.allowKiloSuffix) / control.textScale;
    // Only positive quantities have a place on a logarithmic scale.
    if (control.kind == ControlKind::logarithmic && ! (quantity > 0.0))
        return 0.0f;
    return clampNormalised (control.fromUnit (quantity));
}

} // namespace Quill
