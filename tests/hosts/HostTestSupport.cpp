#include "HostTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <limits>

namespace Quill::HostTest
{

namespace
{
// Lives between the environment's set-up and tear-down, inside the framework's lifetime.
std::unique_ptr<juce::AudioPluginFormatManager> manager;

const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace

void JuceEnvironment::SetUp()
{
    // The framework's LV2 host always scans ~/.lv2: an installed copy of the plug-in must not
    // stand in for the one just built.
    home = std::filesystem::temp_directory_path() / ("ferrovox-host-tests-" + std::to_string (::getpid()));
    std::filesystem::create_directories (home);
    ::setenv ("HOME", home.c_str(), 1);

    // The framework, in this process and in each loaded plug-in, opens the X display it is given
    // or else :0, which may be another program's short-lived virtual display whose going away ends
    // this process. A display that cannot exist keeps everything headless, unless the program is
    // always started on a virtual display of its own.
#if ! FERROVOX_HOST_TESTS_HAVE_OWN_DISPLAY
    ::setenv ("DISPLAY", headlessDisplay, 1);
#endif

    initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void JuceEnvironment::TearDown()
{
    manager.reset();
    initialiser.reset();
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

const char* formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

namespace
{
juce::AudioPluginFormatManager& formatManager()
{
    if (manager == nullptr)
    {
        manager = std::make_unique<juce::AudioPluginFormatManager>();
        manager->addFormat (new juce::VST3PluginFormat());
        manager->addFormat (new juce::LV2PluginFormat());
    }
    return *manager;
}

juce::AudioPluginFormat* findFormat (Format format)
{
    for (auto* f : formatManager().getFormats())
        if (f->getName() == formatName (format))
            return f;
    return nullptr;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, juce::PluginDescription* description)
{
    auto* pluginFormat = findFormat (format);
    if (pluginFormat == nullptr)
    {
        ADD_FAILURE() << "no " << formatName (format) << " hosting in this build";
        return {};
    }

    juce::String identifier = FERROVOX_VST3_BUNDLE;
    if (format == Format::lv2)
    {
        const auto bundleFolder = std::filesystem::path (FERROVOX_LV2_BUNDLE).parent_path();
        pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundleFolder.string()), false, false);
        identifier = FERROVOX_LV2_URI;
    }

    juce::OwnedArray<juce::PluginDescription> types;
    pluginFormat->findAllTypesForFile (types, identifier);
    if (types.size() != 1)
    {
        ADD_FAILURE() << formatName (format) << ": expected one plug-in in " << identifier << ", found " << types.size();
        return {};
    }

    if (description != nullptr)
        *description = *types[0];

    juce::String error;
    auto instance = formatManager().createPluginInstance (*types[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << formatName (format) << ": cannot load " << identifier << ": " << error;
    return instance;
}

juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* p : processor.getParameters())
        if (p->getName (1024) == name)
            return p;
    return nullptr;
}

juce::String savedPluginXml (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);

    // The host's envelope holds the plug-in component's state as base64, and that is the
    // plug-in's own envelope around its XML.
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (hostXml == nullptr)
        return {};
    const auto* component = hostXml->getChildByName ("IComponent");
    if (component == nullptr)
        return {};

    juce::MemoryBlock componentState;
    if (! componentState.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto pluginXml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    return pluginXml != nullptr ? pluginXml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String();
}

float savedValue (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    if (const auto xml = juce::parseXML (savedPluginXml (plugin)))
        for (const auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id && child->hasAttribute ("value"))
                return (float) child->getDoubleAttribute ("value");
    return std::numeric_limits<float>::quiet_NaN();
}

void setParameter (juce::AudioProcessor& processor, const juce::String& name, float normalised)
{
    auto* parameter = findParameter (processor, name);
    ASSERT_NE (parameter, nullptr) << name;
    parameter->setValueNotifyingHost (normalised);
}

} // namespace Quill::HostTest
