/*
 * Meter stores a value clamped to 0..1, updates its label when one is set, and repaints.
 * ImageMeter maps that value to a filmstrip frame, and ClipLamp draws a filled ellipse, bright
 * when lit.
 */
#include "Meters.h"

#include "Filmstrip.h"
#include "FrameworkCompat.h"

namespace Quill
{

void Meter::setValue (double newValue)
{
    // The new value is compared before clamping: with value at 1.0, a new 1.5 passes this test, is
    // clamped back to 1.0 and still repaints.
    if (Compat::approximatelyEqual (newValue, value))
        return;

    value = juce::jmax (0.0, newValue);
    if (newValue > 1.0)
        value = 1.0;

    if (label != nullptr)
        label->setText (valueToText ? valueToText (value) : juce::String (value), juce::dontSendNotification);

    repaint();
}

ImageMeter::ImageMeter (juce::Rectangle<int> bounds, juce::Image strip, int frameCount, bool isInverted)
    : inverted (isInverted),
      numFrames (juce::jmax (1, frameCount))
{
    setBounds (bounds);
    setValue (0.0);
    filmstrip = std::move (strip);
    frameWidth = filmstrip.isValid() ? filmstrip.getWidth() : 0;
    frameHeight = filmstrip.isValid() ? filmstrip.getHeight() / numFrames : 0;
    setBounds (bounds);
    setValue (0.0);
    FrameRepaintGate::install (*this, [this] { return getFrameIndex(); });
}

ImageMeter::~ImageMeter()
{
    FrameRepaintGate::uninstall (*this);
}

int ImageMeter::getFrameIndex() const
{
    // The frame is truncated, not rounded: with 61 frames a value of 0.99 gives 59.4, so frame 59,
    // and only 1.0 reaches frame 60. When inverted, frame 59 becomes frame 1.
    int frame = (int) ((double) (float) (numFrames - 1) * value);
    if (inverted)
        frame = numFrames - 1 - frame;
    return frame;
}

void ImageMeter::paint (juce::Graphics& g)
{
    drawFilmstripFrame (g, filmstrip, getFrameIndex(), frameWidth, frameHeight, getLocalBounds());
}

void ClipLamp::setLit (bool shouldBeLit)
{
    if (lit == shouldBeLit)
        return;
    lit = shouldBeLit;
    repaint();
}

void ClipLamp::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (lit ? juce::Colour (0xffff3b2f) : juce::Colour (0xff3a1010));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (area, 1.0f);
}

} // namespace Quill
