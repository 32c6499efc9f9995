#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Quill
{

// A widget that shows an engine meter value between 0 and 1.
class Meter : public juce::Component
{
public:
    ~Meter() override = default;

    void paint (juce::Graphics& g) override = 0;

    // Repaints only when the value really changes.
    virtual void setValue (double newValue);
    double getValue() const noexcept { return value; }

    std::function<juce::String (double)> valueToText;
    juce::Label* label = nullptr;

protected:
    double value = 0.0;
};

// A meter drawn as one frame of a vertical filmstrip, such as a needle. A new value that shows
// the same frame is not redrawn.
class ImageMeter : public Meter
{
public:
    ImageMeter (juce::Rectangle<int> bounds, juce::Image strip, int frameCount, bool isInverted);
    ~ImageMeter() override;

    void paint (juce::Graphics& g) override;
    int getFrameIndex() const;

    bool inverted = false;

private:
    juce::Image filmstrip;
    int numFrames = 1;
    int frameWidth = 0;
    int frameHeight = 0;
};

// Lit while a meter stands at full scale.
class ClipLamp : public juce::Component
{
public:
    ~ClipLamp() override = default;

    void paint (juce::Graphics& g) override;

    bool isLit() const noexcept { return lit; }
    // Repaints only when the state changes.
    void setLit (bool shouldBeLit);

private:
    bool lit = false;
};

} // namespace Quill
