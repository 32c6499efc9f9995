#pragma once

#include <clap/clap.h>

#include <cstddef>

namespace juce
{
class AudioProcessor;
}

namespace Quill::Clap
{

// The factory programs for CLAP hosts, which have no programs: a preset-discovery factory that
// indexes them as presets inside the plug-in (location kind "plugin", no location; each one's
// load key is its name), and the preset-load extension that loads one by that key.

// The plug-in's factory programs, by name and in order, for hosts that index them without an
// instance: a source of the product's, named to quill_add_clap (cmake/Clap.cmake), gives them.
struct FactoryPresetList
{
    const char* locationName;
    const char* const* names;
    size_t count;
};

const FactoryPresetList& factoryPresetList();

// Loads factory program `index` into the processor, as the host's preset browser chose it: never
// swallowed like the program change a host may send before the first block. The same source
// gives it; false where there are no programs.
bool loadFactoryProgram (juce::AudioProcessor& processor, int index);

// The discovery factory, when there are presets; they are for the plug-in of QUILL_CLAP_ID, the
// build's CLAP ID.
const clap_preset_discovery_factory* presetDiscoveryFactory();

// Loads the factory program named loadKey, on the main thread; false for any other location
// or an unknown name, which the host is told of.
bool loadFactoryPreset (juce::AudioProcessor& processor, const clap_host& host, uint32_t locationKind, const char* location, const char* loadKey);

} // namespace Quill::Clap
