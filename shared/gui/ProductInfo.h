#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

// What the family's editor needs to know about the product it shows.
struct ProductInfo
{
    juce::String name;
    juce::String version;
    int buildNumber = 0;
    // The panel and the credits page, made at twice the editor's resolution.
    juce::Image background;
    juce::Image aboutPicture;
    // Opened by the banner, by "Check for Updates..." and, when no manual is installed, by "Open Manual...".
    juce::URL makerWebSite;
    juce::URL accountPage;
    juce::URL webManual;
};

} // namespace Quill
