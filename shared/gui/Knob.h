#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quill
{

// A rotary control drawn as one of 101 photographed frames.
class Knob : public juce::Slider
{
public:
    static constexpr int frameCount = 101;

    // `area` gives the knob's centre and its size in editor pixels.
    Knob (juce::Image filmstrip, juce::Rectangle<int> area);
    ~Knob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    // The frame shown for the current value: linear in the slider's range.
    int getFrameIndex() const;

    std::function<void()> onRightMouseDown;
    std::function<void()> onRightMouseUp;

private:
    juce::Point<int> position;
    int drawWidth = 0;
    int drawHeight = 0;
    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

} // namespace Quill
