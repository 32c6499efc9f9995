/*
 * Builds the credits page. The picture fills the component and the version line sits near its top
 * right corner. A mouse-up on the picture sends the whole page behind its siblings. The page
 * listens to the picture's mouse events, so the destructor must stop listening.
 */
#include "About.h"

#include "CommonBinaryData.h"
#include "Filmstrip.h"
#include "FrameworkCompat.h"

#include <cmath>

namespace Quill
{

namespace
{
juce::Typeface::Ptr versionTypeface()
{
    int size = 0;
    const char* data = CommonBinaryData::getNamedResource ("source_sans_pro_otf", size);
    // A missing or empty resource gives a null typeface, and makeFont then falls back to a plain
    // font of the same height.
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

About::About (const juce::Image& picture, const juce::String& productVersion, int buildNumber)
    : juce::Component ("About")
{
    setOpaque (true);

    aboutImage.setImage (picture);
    aboutImage.addMouseListener (this, false);
    aboutImage.setVisible (true);
    addAndMakeVisible (aboutImage);

    versionText = "VERSION " + productVersion + " BUILD " + juce::String (buildNumber);

    const auto typeface = versionTypeface();
    const auto font = Compat::makeFont (typeface, 14.0f);
    const auto measuringFont = Compat::makeFont (typeface, 16.0f);
    // The label's width is measured with the 16-point font while the text draws at 14 points, so
    // the drawn text is narrower than its label.
    const int width = (int) std::ceil (Compat::stringWidth (measuringFont, versionText));
    versionLabel.setSize (width, 14);
    versionLabel.setText (versionText, juce::dontSendNotification);
    versionLabel.setFont (font);
    addAndMakeVisible (versionLabel);
}

About::~About()
{
    aboutImage.removeMouseListener (this);
}

void About::mouseUp (const juce::MouseEvent&)
{
    // Sent to the back, the page stays a visible child but sits behind the editor's other children
    // until showAbout raises it again.
    toBack();
}

void About::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void About::resized()
{
    aboutImage.setBounds (0, 0, getWidth(), getHeight());
    // The label's right edge stays 115 pixels in from the page's right edge: a 600-wide page with
    // a 100-wide label puts its left edge at x 385.
    versionLabel.setTopLeftPosition (getWidth() - versionLabel.getWidth() - 115, 115);
}

} // namespace Quill
