#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

// A push button whose second frame shows it held down.
class ImageButton : public juce::Button
{
public:
    ImageButton (juce::Image image, int frameCount, juce::Rectangle<int> bounds);
    ~ImageButton() override = default;

    void setImage (juce::Image newImage, int newFrameCount);
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    int upFrame = 0;
    int downFrame = 1;

private:
    juce::Image image;
    int frameCount = 1;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};

// An invisible hot spot that still takes clicks over its whole area.
class TransparentButton : public juce::Button
{
public:
    explicit TransparentButton (const juce::String& name) : juce::Button (name) {}
    ~TransparentButton() override = default;

    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentButton)
};

} // namespace Quill
