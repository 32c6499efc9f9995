/*
 * A vertical slider with three steps, drawn as one of three filmstrip frames; its frame index is
 * handed to FrameRepaintGate.
 */
#include "ThreeWaySwitch.h"

#include "Filmstrip.h"

namespace Quill
{

ThreeWaySwitch::ThreeWaySwitch (juce::Image filmstrip, juce::Rectangle<int> bounds)
    : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    setRange (0.0, 1.0, 0.5);
    image = std::move (filmstrip);
    frameWidth = image.getWidth();
    frameHeight = image.getHeight() / frameCount;
    setBounds (bounds);
    FrameRepaintGate::install (*this, [this] { return getFrameIndex(); });
}

ThreeWaySwitch::~ThreeWaySwitch()
{
    FrameRepaintGate::uninstall (*this);
}

int ThreeWaySwitch::getFrameIndex() const
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    int i = 0;
    // With three frames and range 0..1, the values 0, 0.5 and 1 give frames 0, 1 and 2. The
    // default invertFrames turns these into 2, 1 and 0, so the top position shows the first frame.
    // The range test keeps an empty range from dividing by zero.
    if (maximum > minimum)
        i = juce::jlimit (0, frameCount - 1, (int) ((double) (frameCount - 1) / (maximum - minimum) * (getValue() - minimum)));
    return invertFrames ? frameCount - 1 - i : i;
}

void ThreeWaySwitch::paint (juce::Graphics& g)
{
    drawFilmstripFrame (g, image, getFrameIndex(), frameWidth, frameHeight, getLocalBounds());
}

} // namespace Quill
