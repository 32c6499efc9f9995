/*
 * A rotary slider drawn from a filmstrip whose frame follows the value's place in its range. The
 * constructor installs a repaint gate keyed to that frame, and the destructor removes it, because
 * the gate calls back into the knob.
 */
#include "Knob.h"

#include "Filmstrip.h"

namespace Quill
{

Knob::Knob (juce::Image filmstrip, juce::Rectangle<int> area)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    image = std::move (filmstrip);
    // The given point is the knob's centre: a 60 by 60 area at (100, 100) gives bounds starting at
    // (70, 70).
    position = { area.getX() - area.getWidth() / 2, area.getY() - area.getHeight() / 2 };
    drawWidth = area.getWidth();
    drawHeight = area.getHeight();
    frameWidth = image.getWidth();
    frameHeight = image.getHeight() / frameCount;
    setBounds (position.x, position.y, drawWidth, drawHeight);
    FrameRepaintGate::install (*this, [this] { return getFrameIndex(); });
}

Knob::~Knob()
{
    FrameRepaintGate::uninstall (*this);
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightMouseDown)
        onRightMouseDown();
    // The right-button callbacks run before the slider's own handling, which still receives the
    // event.
    juce::Slider::mouseDown (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightMouseUp)
        onRightMouseUp();
    juce::Slider::mouseUp (e);
}

int Knob::getFrameIndex() const
{
    const double minimum = getMinimum();
    const double maximum = getMaximum();
    // An empty or inverted range shows the first frame instead of dividing by zero.
    if (maximum <= minimum)
        return 0;
    // Truncation picks the frame: with 101 frames over 0 to 1, a value of 0.505 gives frame 50,
    // and only the maximum reaches frame 100.
    const auto k = (int) ((double) (frameCount - 1) / (maximum - minimum) * (getValue() - minimum));
    return juce::jlimit (0, frameCount - 1, k);
}

void Knob::paint (juce::Graphics& g)
{
    drawFilmstripFrame (g, image, getFrameIndex(), frameWidth, frameHeight, { 0, 0, drawWidth, drawHeight });
}

double Knob::snapValue (double attemptedValue, DragMode)
{
    // Returning the attempted value unchanged means drags never snap.
    return attemptedValue;
}

} // namespace Quill
