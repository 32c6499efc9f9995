#pragma once

// CLAP plug-ins through the format's own C interface (the SDK's headers, third_party), offered
// as one more format of the framework's hosting, so that a .clap is loaded, driven and checked
// like a .vst3 or an LV2 bundle. The framework (JUCE 7) hosts no CLAP of its own.
//
// As a DAW does it: the message thread is CLAP's main thread (or any thread holding its lock),
// whichever thread runs processBlock is the audio thread; parameter changes reach the plug-in as
// events of the next processed block (or through a flush while it is not active), and what the
// plug-in changes itself comes back as its output events. Each .clap is loaded once, its entry
// initialised once, while any instance of it lives.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Quill::Hosting
{

class ClapPluginFormat final : public juce::AudioPluginFormat
{
public:
    static constexpr const char* formatName = "CLAP";

    juce::String getName() const override { return formatName; }

    // One description per plug-in the file's factory lists; its fileOrIdentifier is the file's
    // path, '#', and the plug-in's CLAP ID ("/usr/lib/clap/Ferrovox.clap#com.quillmore.ferrovox").
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier) override;

    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override { return fileOrIdentifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& description) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive, bool allowAsync) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override;
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription& description, double sampleRate, int blockSize,
                               PluginCreationCallback callback) override;
};

// A preset a CLAP plug-in's discovery factory lists for it.
struct ClapPreset
{
    juce::String name, loadKey;
    uint32_t locationKind = 0;
    bool hasLocation = false;
    juce::String location;
    uint32_t flags = 0;
};

// The presets of a hosted CLAP, which it offers as its programs; nothing for another format.
std::vector<ClapPreset> clapPresetsOf (const juce::AudioPluginInstance& instance);

// The load key the plug-in last reported loaded (the host's preset-load extension).
juce::String clapLastLoadedPreset (const juce::AudioPluginInstance& instance);

// A hosted CLAP parameter's own flags (CLAP_PARAM_IS_...); nothing for another format's.
std::optional<uint32_t> clapParameterFlags (const juce::AudioProcessorParameter& parameter);

// The host functions a CLAP plug-in called on a thread the format does not allow for them, since
// the last time they were taken ("params.request_flush from the audio thread").
juce::StringArray takeClapThreadRuleViolations();

// The two halves of a description's fileOrIdentifier.
juce::String clapFile (const juce::PluginDescription& description);
juce::String clapPluginId (const juce::PluginDescription& description);

} // namespace Quill::Hosting
