#include "Toggle.h"

#include "Filmstrip.h"

namespace Quill
{

Toggle::Toggle (juce::Image filmstrip, juce::Rectangle<int> area)
{
    image = std::move (filmstrip);
    frameWidth = image.getWidth();
    frameHeight = image.getHeight() / 2;
    setBounds (area.getX(), area.getY(), size, size);
    FrameRepaintGate::install (*this, [this] { return getFrameIndex(); });
}

Toggle::~Toggle()
{
    FrameRepaintGate::uninstall (*this);
}

void Toggle::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The second click of a double-click is an ordinary press: the lever flips again.
    juce::Button::mouseDown (e);
}

void Toggle::paint (juce::Graphics& g)
{
    drawFilmstripFrame (g, image, getFrameIndex(), frameWidth, frameHeight, getLocalBounds());
}

} // namespace Quill
