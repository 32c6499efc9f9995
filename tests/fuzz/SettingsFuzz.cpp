// The per-user settings file as the editor reads it when it opens: any bytes at all must give
// one of the menu's choices for each preference, never anything in between or outside.

#include "FrameworkSupport.h"
#include "FuzzSupport.h"

#include "shared/gui/Menu.h"

namespace
{
using Quill::Menu;
using Quill::Fuzz::require;

bool within (int value, int low, int high) { return value >= low && value <= high; }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Quill::Fuzz::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto path = Quill::Fuzz::scratch().write ("settings.json", data, size);
    const auto choices = Menu::readSettingsFile (juce::String (path));

    require (within (choices.knobMode, Menu::knobModeLinear, Menu::knobModeCircular), "knob mode is a menu choice");
    require (within (choices.knobSensitivity, Menu::knobSensitivityNormal, Menu::knobSensitivityLow),
             "knob sensitivity is a menu choice");
    require (within (choices.uiSize, Menu::uiSizeXS, Menu::uiSizeXXL), "window size is a menu choice");
    return 0;
}
