#include "ClapPlatform.h"

#include <juce_gui_extra/juce_gui_extra.h>

// Xlib (through the framework's headers) defines None, a name the SDK uses.
#ifdef None
#undef None
#endif
#include <clap/clap.h>

#include <dlfcn.h>

namespace Quill::Hosting::ClapPlatform
{

void* openLibrary (const juce::String& path, juce::String& error)
{
    void* handle = ::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        error = juce::String (::dlerror());
    return handle;
}

void* findSymbol (void* library, const char* name) { return ::dlsym (library, name); }

void closeLibrary (void* library) { ::dlclose (library); }

const char* windowApi() { return CLAP_WINDOW_API_X11; }

// XEmbed, as the framework's VST3 host embeds a plug-in's X window.
struct PluginWindowSlot::Parts
{
    juce::XEmbedComponent embedded { true, false };
};

PluginWindowSlot::PluginWindowSlot() : parts (std::make_unique<Parts>()) {}
PluginWindowSlot::~PluginWindowSlot() = default;

juce::Component& PluginWindowSlot::component() { return parts->embedded; }

bool PluginWindowSlot::describe (clap_window& window)
{
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parts->embedded.getHostWindowID();
    return window.x11 != 0;
}

// The embedding has adopted the plug-in's window as its client.
void PluginWindowSlot::release() { parts->embedded.removeClient(); }

} // namespace Quill::Hosting::ClapPlatform
