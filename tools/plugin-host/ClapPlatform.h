#pragma once

// Where Linux and Windows differ for our CLAP hosting (ClapPlatformPosix.cpp,
// ClapPlatformWindows.cpp): loading the module, and putting the plug-in's window into ours.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct clap_window;

namespace Quill::Hosting::ClapPlatform
{

// Null on failure, with the reason in `error`.
void* openLibrary (const juce::String& path, juce::String& error);
void* findSymbol (void* library, const char* name);
void closeLibrary (void* library);

// The window system the plug-in is asked to draw in (CLAP_WINDOW_API_...).
const char* windowApi();

// The place in our editor where the plug-in's own window goes.
class PluginWindowSlot
{
public:
    PluginWindowSlot();
    ~PluginWindowSlot();

    PluginWindowSlot (const PluginWindowSlot&) = delete;
    PluginWindowSlot& operator= (const PluginWindowSlot&) = delete;

    juce::Component& component();

    // The parent for clap_plugin_gui::set_parent; false while the slot has no window yet.
    bool describe (clap_window& window);

    // Lets go of the plug-in's window, which must happen while it still exists.
    void release();

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace Quill::Hosting::ClapPlatform
