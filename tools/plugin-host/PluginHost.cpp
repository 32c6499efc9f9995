/*
 * Finds one plug-in in a bundle path and makes instances of it through one format. The constructor
 * picks VST3, LV2 or CLAP by what the path is, and the matching find method registers that format
 * with the manager, keeps a raw pointer to it and fills description. create() then hands that
 * description back to the manager. VST3 and CLAP share pickFromFile, which selects by a per-format
 * key, while LV2 first resolves a URI from the bundle's manifest; each failure surfaces as
 * LoadError.
 */
#include "PluginHost.h"

#include "ClapPluginFormat.h"

#include <regex>

namespace Quill::Hosting
{

const char* formatName (Format format)
{
    switch (format)
    {
        case Format::vst3: return "VST3";
        case Format::lv2: return "LV2";
        case Format::clap: return ClapPluginFormat::formatName;
    }
    // Reached only for a value outside the three enumerators, since each case returns.
    return "?";
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::StringArray lv2PluginUris (const juce::File& bundle)
{
    // A bundle without a manifest yields an empty string here, and so an empty list.
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
    // The subject of each "a lv2:Plugin" statement, as plug-in frameworks write their manifests.
    static const std::regex pluginStatement (
        R"(<([^>]*)>\s+a\s+(?:lv2:Plugin|<http://lv2plug\.in/ns/lv2core#Plugin>)\s*[;.])");
    juce::StringArray uris;
    for (auto it = std::sregex_iterator (manifest.begin(), manifest.end(), pluginStatement); it != std::sregex_iterator(); ++it)
    {
        juce::String uri ((*it)[1].str());
        // A subject with no scheme, such as <plugin>, is relative to the bundle and becomes a
        // child of the bundle folder's file URL.
        if (! uri.contains (":"))
            uri = juce::URL (bundle).getChildURL (uri).toString (false);
        // A plug-in stated more than once in the manifest is listed once.
        uris.addIfNotAlreadyThere (uri);
    }
    return uris;
}

PluginHost::PluginHost (const std::string& bundle, const std::string& pluginId)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (bundle));
    if (! file.exists())
        throw LoadError ("'" + bundle + "' does not exist");

    // Tried in this order: any path ending in .vst3, file or folder, counts as VST3 before the LV2
    // test, and a .clap path must be a regular file.
    if (file.getFileExtension().equalsIgnoreCase (".vst3"))
        findVst3 (file.getFullPathName().toStdString(), pluginId);
    else if (file.isDirectory() && file.getChildFile ("manifest.ttl").existsAsFile())
        findLv2 (file.getFullPathName().toStdString(), pluginId);
    else if (file.hasFileExtension (".clap") && file.existsAsFile())
        findClap (file.getFullPathName().toStdString(), pluginId);
    else
        throw LoadError ("'" + bundle + "' is neither a .vst3 bundle, an LV2 bundle folder with a manifest.ttl nor a .clap file");
}

void PluginHost::findVst3 (const std::string& bundle, const std::string& pluginName)
{
    format = Format::vst3;
    pickFromFile (new juce::VST3PluginFormat(), bundle, pluginName, [] (const juce::PluginDescription& type) { return type.name; });
}

void PluginHost::pickFromFile (juce::AudioPluginFormat* newFormat, const std::string& file, const std::string& wanted,
                               const std::function<juce::String (const juce::PluginDescription&)>& keyOf)
{
    // The manager takes the format over; pluginFormat is a borrowed pointer that stays valid while
    // the manager lives.
    pluginFormat = newFormat;
    manager.addFormat (pluginFormat);

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, file);
    if (types.isEmpty())
        throw LoadError ("no " + std::string (getFormatName()) + " plug-in could be loaded from '" + file + "'");

    juce::StringArray keys;
    for (const auto* type : types)
    {
        keys.add (keyOf (*type));
        // With nothing wanted, only a file holding a single type takes it; with a key, each match
        // overwrites description, so among types sharing a key the last one wins.
        if (wanted.empty() ? types.size() == 1 : keyOf (*type) == juce::String (wanted))
            description = *type;
    }
    // description starts default-constructed with an empty fileOrIdentifier, so an empty one means
    // no type was chosen; two types and no key end here, with both keys listed.
    if (description.fileOrIdentifier.isEmpty())
        throw LoadError ((wanted.empty() ? "'" + file + "' holds several plug-ins; name one of: "
                                         : "no plug-in '" + wanted + "' in '" + file + "'; it holds: ")
                         + keys.joinIntoString (", ").toStdString());
}

void PluginHost::findLv2 (const std::string& bundle, const std::string& uri)
{
    format = Format::lv2;
    pluginFormat = new juce::LV2PluginFormat();
    manager.addFormat (pluginFormat);

    const juce::File bundleFolder (bundle);
    juce::String wanted (uri);
    // With no URI given, the manifest must declare exactly one plug-in, which becomes the wanted
    // one.
    if (wanted.isEmpty())
    {
        const auto declared = lv2PluginUris (bundleFolder);
        if (declared.size() != 1)
            throw LoadError ("the manifest of '" + bundle + "' declares "
                             + (declared.isEmpty() ? std::string ("no plug-in")
                                                   : "several plug-ins; name one of: " + declared.joinIntoString (", ").toStdString()));
        wanted = declared[0];
    }

    // The search covers the folder holding the bundle, so the format knows the bundle before the
    // URI lookup below.
    pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getParentDirectory().getFullPathName()), false, false);
    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, wanted);
    if (types.size() != 1)
        throw LoadError ("no LV2 plug-in <" + wanted.toStdString() + "> could be loaded from '" + bundle + "'");
    description = *types[0];
}

void PluginHost::findClap (const std::string& file, const std::string& clapId)
{
    format = Format::clap;
    // CLAP plug-ins are keyed by the ID clapPluginId reads from each description.
    pickFromFile (new ClapPluginFormat(), file, clapId, [] (const juce::PluginDescription& type) { return clapPluginId (type); });
}

bool PluginHost::isWrapperParameter (const juce::AudioProcessorParameter& parameter) const
{
    // The IDs the framework's VST3 wrapper gives its own two parameters ('byps', 'prst').
    static const juce::StringArray wrapperIds { juce::String ((juce::uint32) 0x62797073), juce::String ((juce::uint32) 0x70727374) };
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    // Only VST3 hosting adds these, and only hosted parameters carry an ID to compare, so any
    // other parameter answers false.
    return format == Format::vst3 && hosted != nullptr && wrapperIds.contains (hosted->getParameterID());
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::create (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = manager.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        throw LoadError ("the framework could not make an instance: " + error.toStdString());
    return instance;
}

} // namespace Quill::Hosting
