#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

// The credits page: a full-panel picture with the version line. It stays a visible child of
// the editor; showing it brings it to the front, a click on the picture sends it back.
class About : public juce::Component
{
public:
    About (const juce::Image& picture, const juce::String& productVersion, int buildNumber);
    ~About() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Label versionLabel;
    juce::ImageComponent aboutImage { "AboutBackground" };
    juce::String versionText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (About)
};

} // namespace Quill
