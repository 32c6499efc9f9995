// The CLAP entry hosts find in Ferrovox.clap. The vendored wrapper (third_party/clap-juce-extensions,
// never edited) is compiled with its entry renamed; this one hands out the wrapper's plug-ins
// behind our proxy (PluginProxy.h says what it changes) and adds the factory programs' preset
// discovery (FactoryPresets.h). Every other factory is the wrapper's.

#include "FactoryPresets.h"
#include "PluginProxy.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/clap.h>

#include <cstring>

extern "C"
{
// The wrapper's entry, renamed when it is compiled (cmake/Clap.cmake).
extern const clap_plugin_entry quill_wrapped_clap_entry;

// The product's createPluginFilter(), reached through the linker's --wrap: the wrapper's call to it
// comes here first, so that the proxy learns which processor the wrapper made.
// The linker's --wrap names these; they cannot be named otherwise.
juce::AudioProcessor* __real__Z18createPluginFilterv(); // NOLINT(bugprone-reserved-identifier)
juce::AudioProcessor* __wrap__Z18createPluginFilterv(); // NOLINT(bugprone-reserved-identifier)
}

namespace
{
thread_local juce::AudioProcessor* lastCreatedProcessor = nullptr;

const clap_plugin_factory* wrappedFactory()
{
    return static_cast<const clap_plugin_factory*> (quill_wrapped_clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
}

uint32_t pluginCount (const clap_plugin_factory*)
{
    return wrappedFactory()->get_plugin_count (wrappedFactory());
}

const clap_plugin_descriptor* pluginDescriptor (const clap_plugin_factory*, uint32_t index)
{
    return wrappedFactory()->get_plugin_descriptor (wrappedFactory(), index);
}

const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    lastCreatedProcessor = nullptr;
    const auto* plugin = wrappedFactory()->create_plugin (wrappedFactory(), host, pluginId);
    if (plugin == nullptr)
        return nullptr;
    return Quill::Clap::PluginProxy::create (plugin, lastCreatedProcessor, host);
}

const clap_plugin_factory factory { pluginCount, pluginDescriptor, createPlugin };

bool init (const char* path)
{
    return quill_wrapped_clap_entry.init (path);
}

void deinit()
{
    quill_wrapped_clap_entry.deinit();
}

const void* getFactory (const char* id)
{
    if (std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;
    if (std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 || std::strcmp (id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return Quill::Clap::presetDiscoveryFactory();
    return quill_wrapped_clap_entry.get_factory (id);
}
} // namespace

extern "C"
{
juce::AudioProcessor* __wrap__Z18createPluginFilterv() // NOLINT(bugprone-reserved-identifier)
{
    lastCreatedProcessor = __real__Z18createPluginFilterv();
    return lastCreatedProcessor;
}

// Exported as clap/entry.h declares it.
const clap_plugin_entry clap_entry = { CLAP_VERSION_INIT, init, deinit, getFactory };
}
