#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

// A three-position lever. Its maximum is at the top, like a vertical slider's, so the lever
// points where the user clicked.
class ThreeWaySwitch : public juce::Slider
{
public:
    ThreeWaySwitch (juce::Image filmstrip, juce::Rectangle<int> bounds);
    ~ThreeWaySwitch() override;

    void paint (juce::Graphics& g) override;
    int getFrameIndex() const;

    bool invertFrames = true;
    int frameCount = 3;

private:
    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreeWaySwitch)
};

} // namespace Quill
