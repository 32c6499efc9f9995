#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

// A two-position lever or lamp drawn as one of two frames.
class Toggle : public juce::ToggleButton
{
public:
    static constexpr int size = 44;

    // `area` gives the top-left corner; toggles are always 44 x 44 editor pixels.
    Toggle (juce::Image filmstrip, juce::Rectangle<int> area);
    ~Toggle() override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    int getFrameIndex() const { return getToggleState() == lowerFrameWhenOn ? 1 : 0; }

    bool lowerFrameWhenOn = false;

private:
    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};

} // namespace Quill
