#include "ClapPlatform.h"

#include <clap/clap.h>

#include <windows.h>

namespace Quill::Hosting::ClapPlatform
{

void* openLibrary (const juce::String& path, juce::String& error)
{
    HMODULE module = ::LoadLibraryW (path.toWideCharPointer());
    if (module == nullptr)
        error = "error " + juce::String ((int) ::GetLastError());
    return (void*) module;
}

void* findSymbol (void* library, const char* name) { return (void*) ::GetProcAddress ((HMODULE) library, name); }

void closeLibrary (void* library) { ::FreeLibrary ((HMODULE) library); }

const char* windowApi() { return CLAP_WINDOW_API_WIN32; }

// The plug-in makes its window a child of our editor's window, at the editor's top left corner,
// where the slot lies.
struct PluginWindowSlot::Parts
{
    juce::Component area;
};

PluginWindowSlot::PluginWindowSlot() : parts (std::make_unique<Parts>()) {}
PluginWindowSlot::~PluginWindowSlot() = default;

juce::Component& PluginWindowSlot::component() { return parts->area; }

bool PluginWindowSlot::describe (clap_window& window)
{
    auto* peer = parts->area.getPeer();
    window.api = CLAP_WINDOW_API_WIN32;
    window.win32 = peer != nullptr ? peer->getNativeHandle() : nullptr;
    return window.win32 != nullptr;
}

// The plug-in's window is its own to remove.
void PluginWindowSlot::release() {}

} // namespace Quill::Hosting::ClapPlatform
