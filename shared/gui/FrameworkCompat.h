#pragma once

#include "shared/dsp/Numeric.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The few newer framework calls the panel is written against, in terms of the framework
// version we build on. Everything that differs between the two lives here.
namespace Quill::Compat
{

// A font from a typeface at a height, as the newer FontOptions would make it.
inline juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);
    return juce::Font (typeface).withHeight (height);
}

// The width of a single line of text as the newer GlyphArrangement::getStringBounds reports it.
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

// Equality with the newer framework's default tolerances; the engine shares the one helper.
using Quill::approximatelyEqual;

} // namespace Quill::Compat
