// The per-user settings file as the editor reads it when it opens: any bytes at all must give
// one of the menu's choices for each preference, never anything in between or outside.

#include "FrameworkSupport.h"
#include "FuzzSupport.h"

#include "shared/gui/UserSettings.h"

namespace
{
using Settings = Quill::UserSettings;
using Quill::Fuzz::require;

template <typename Choice>
bool within (Choice value, Choice low, Choice high)
{
    return value >= low && value <= high;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Quill::Fuzz::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto path = Quill::Fuzz::scratch().write ("settings.json", data, size);
    const auto choices = Settings::read (juce::File (juce::String (path)));

    require (within (choices.knobMode, Settings::KnobMode::linear, Settings::KnobMode::circular), "knob mode is a menu choice");
    require (within (choices.knobSensitivity, Settings::KnobSensitivity::normal, Settings::KnobSensitivity::low),
             "knob sensitivity is a menu choice");
    require (within (choices.uiSize, Settings::UiSize::xs, Settings::UiSize::xxl), "window size is a menu choice");
    return 0;
}
