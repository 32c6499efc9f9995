/*
 * Exposes the factory programs to CLAP hosts through preset discovery, and loads one by name when
 * the host asks. A single provider declares one location, the plug-in's own content. When asked
 * for metadata, it reports every name in factoryPresetList() as a preset keyed by that name.
 * loadFactoryPreset maps a load key back to a program index. It reports success or failure through
 * the host's preset-load extension, trying the compat ID when the first is absent.
 */
#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace Quill::Clap
{

namespace
{
constexpr const char* vendor = "Quillmore";

const clap_preset_discovery_provider_descriptor providerDescriptor {
    CLAP_VERSION_INIT,
    QUILL_CLAP_ID ".factory-presets",
    "Factory presets",
    vendor,
};

// Owns its clap_preset_discovery_provider; the static callbacks recover the object through
// provider_data, which the constructor sets to this.
class Provider
{
public:
    explicit Provider (const clap_preset_discovery_indexer& presetIndexer) : indexer (presetIndexer)
    {
        provider.desc = &providerDescriptor;
        provider.provider_data = this;
        provider.init = init;
        provider.destroy = destroy;
        provider.get_metadata = getMetadata;
        provider.get_extension = [] (const clap_preset_discovery_provider*, const char*) -> const void* { return nullptr; };
    }

    clap_preset_discovery_provider provider {};

private:
    static Provider& from (const clap_preset_discovery_provider* p) { return *static_cast<Provider*> (p->provider_data); }

    static bool init (const clap_preset_discovery_provider* p)
    {
        const auto& indexer = from (p).indexer;
        const clap_preset_discovery_location location {
            CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
            factoryPresetList().locationName,
            CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
            nullptr,
        };
        // The only location declared; its path is null, which getMetadata requires of any location
        // it answers for.
        return indexer.declare_location (&indexer, &location);
    }

    static void destroy (const clap_preset_discovery_provider* p) { delete &from (p); }

    static bool getMetadata (const clap_preset_discovery_provider*, uint32_t kind, const char* location,
                             const clap_preset_discovery_metadata_receiver* receiver)
    {
        if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr)
            return false;
        const clap_universal_plugin_id plugin { "clap", QUILL_CLAP_ID };
        const auto& list = factoryPresetList();
        for (size_t i = 0; i < list.count; ++i)
        {
            // Load key and name are both the preset's name; if the receiver declines a preset, the
            // scan stops and still reports success.
            if (! receiver->begin_preset (receiver, list.names[i], list.names[i]))
                return true;
            receiver->add_plugin_id (receiver, &plugin);
            receiver->set_flags (receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
            receiver->add_creator (receiver, vendor);
        }
        return true;
    }

    const clap_preset_discovery_indexer& indexer;
};

uint32_t providerCount (const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* providerDescriptorAt (const clap_preset_discovery_factory*, uint32_t index)
{
    return index == 0 ? &providerDescriptor : nullptr;
}

const clap_preset_discovery_provider* createProvider (const clap_preset_discovery_factory*, const clap_preset_discovery_indexer* indexer,
                                                      const char* providerId)
{
    if (indexer == nullptr || providerId == nullptr || std::strcmp (providerId, providerDescriptor.id) != 0)
        return nullptr;
    // The host owns the returned provider until its destroy callback deletes it.
    return &(new Provider (*indexer))->provider;
}

const clap_preset_discovery_factory factory { providerCount, providerDescriptorAt, createProvider };

// Index of the first program with exactly this name, or -1; the comparison is case-sensitive.
int programNamed (const char* name)
{
    const auto& list = factoryPresetList();
    for (size_t i = 0; i < list.count; ++i)
        if (std::strcmp (list.names[i], name) == 0)
            return (int) i;
    return -1;
}
} // namespace

const clap_preset_discovery_factory* presetDiscoveryFactory()
{
    // With no factory programs, no discovery factory is offered.
    return factoryPresetList().count > 0 ? &factory : nullptr;
}

bool loadFactoryPreset (juce::AudioProcessor& processor, const clap_host& host, uint32_t locationKind, const char* location, const char* loadKey)
{
    const auto* presetLoad = static_cast<const clap_host_preset_load*> (host.get_extension (&host, CLAP_EXT_PRESET_LOAD));
    if (presetLoad == nullptr)
        presetLoad = static_cast<const clap_host_preset_load*> (host.get_extension (&host, CLAP_EXT_PRESET_LOAD_COMPAT));

    // Only the plug-in location with a null path and a non-null key can name a program; any other
    // request fails.
    const int program = locationKind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN && location == nullptr && loadKey != nullptr
                            ? programNamed (loadKey)
                            : -1;
    // An unknown name and a program loadFactoryProgram rejects both report error code 0, if the
    // host offers the extension.
    if (program < 0 || ! loadFactoryProgram (processor, program))
    {
        if (presetLoad != nullptr)
            presetLoad->on_error (&host, locationKind, location, loadKey, 0, "Ferrovox has no factory preset of that name");
        return false;
    }
    if (presetLoad != nullptr)
        presetLoad->loaded (&host, locationKind, location, loadKey);
    return true;
}

} // namespace Quill::Clap
