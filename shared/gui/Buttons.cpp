/*
 * Draws a button from a vertical filmstrip, showing upFrame at rest and downFrame while it is held
 * down.
 */
#include "Buttons.h"

#include "Filmstrip.h"

namespace Quill
{

ImageButton::ImageButton (juce::Image newImage, int newFrameCount, juce::Rectangle<int> bounds)
    : juce::Button ("ImageButton")
{
    setBounds (bounds);
    setImage (std::move (newImage), newFrameCount);
}

void ImageButton::setImage (juce::Image newImage, int newFrameCount)
{
    // At least one frame, so the height division never divides by zero: a 54-pixel strip of 2
    // frames gives 27-pixel frames.
    frameCount = juce::jmax (1, newFrameCount);
    if (newImage != image)
        image = std::move (newImage);
    // An invalid image gives zero frame sizes, which drawFilmstripFrame treats as nothing to draw.
    frameWidth = image.isValid() ? image.getWidth() : 0;
    frameHeight = image.isValid() ? image.getHeight() / frameCount : 0;
    repaint();
}

void ImageButton::paintButton (juce::Graphics& g, bool, bool isDown)
{
    drawFilmstripFrame (g, image, isDown ? downFrame : upFrame, frameWidth, frameHeight, getLocalBounds());
}

} // namespace Quill
