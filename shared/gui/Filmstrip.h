#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

// Images of the product's and the family's resource tables, decoded once through the
// framework's image cache. An unknown name gives an empty image, which draws nothing.
juce::Image loadProductImage (const char* identifier);
juce::Image loadCommonImage (const char* identifier);

// Draws frame k of a vertical strip of equal frames into the given area.
inline void drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, int frame, int frameWidth, int frameHeight,
                                juce::Rectangle<int> area)
{
    if (strip.isNull() || frameWidth <= 0 || frameHeight <= 0)
        return;
    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frame * frameHeight, frameWidth, frameHeight);
}

} // namespace Quill
