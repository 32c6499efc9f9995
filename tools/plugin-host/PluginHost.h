#pragma once

// Loads built plug-in bundles the way a DAW does, through the framework's hosting classes (VST3,
// LV2) and our CLAP hosting (ClapPluginFormat.h): the one hosting layer of quill-validate and of
// the host tests. Everything here runs on the message thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Quill::Hosting
{

struct LoadError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

enum class Format
{
    vst3,
    lv2,
    clap
};

const char* formatName (Format format);

// Finds one plug-in in a bundle and makes instances of it.
class PluginHost
{
public:
    // `pluginId` picks one of several plug-ins: a VST3's name, an LV2's URI, a CLAP's ID; empty
    // for the only one. Throws LoadError when the bundle holds no plug-in, or more than one and none is named.
    PluginHost (const std::string& bundle, const std::string& pluginId);

    Format getFormat() const { return format; }
    const char* getFormatName() const { return formatName (format); }
    const juce::PluginDescription& getDescription() const { return description; }

    // Whether the format's wrapper, not the plug-in's own code, added and answers for this
    // parameter: the VST3 wrapper's bypass switch and program selector. (The CLAP's bypass switch
    // is the plug-in's own code, see product/ClapEntry.cpp.)
    bool isWrapperParameter (const juce::AudioProcessorParameter& parameter) const;

    // A new instance; throws LoadError when the framework cannot make one. Instances must go
    // before their host.
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512);

private:
    void findVst3 (const std::string& bundle, const std::string& pluginName);
    void findLv2 (const std::string& bundle, const std::string& uri);
    void findClap (const std::string& file, const std::string& clapId);
    // One of the plug-ins a file holds through a format: the one whose key (a VST3's name, a
    // CLAP's ID) is `wanted`, or the only one when nothing is wanted.
    void pickFromFile (juce::AudioPluginFormat* newFormat, const std::string& file, const std::string& wanted,
                       const std::function<juce::String (const juce::PluginDescription&)>& keyOf);

    juce::AudioPluginFormatManager manager;
    juce::AudioPluginFormat* pluginFormat = nullptr;
    Format format = Format::vst3;
    juce::PluginDescription description;
};

// Lets the message loop deliver what hosted plug-ins posted.
void pumpMessages (int milliseconds);

// URIs of the plug-ins an LV2 bundle's manifest declares, resolved against the bundle.
juce::StringArray lv2PluginUris (const juce::File& bundle);

} // namespace Quill::Hosting
