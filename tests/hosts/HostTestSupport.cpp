#include "HostTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>

namespace Quill::HostTest
{

namespace
{
// One host per format, made when first asked for; lives between the environment's set-up and
// tear-down, inside the framework's lifetime.
std::map<Format, std::unique_ptr<Hosting::PluginHost>> hosts;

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
    hosts.clear();
    initialiser.reset();
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
}

namespace
{
// The built bundle of each format, and which plug-in in it.
Hosting::PluginHost& hostFor (Format format)
{
    auto& host = hosts[format];
    if (host == nullptr)
        host = format == Format::lv2 ? std::make_unique<Hosting::PluginHost> (FERROVOX_LV2_BUNDLE, FERROVOX_LV2_URI)
                                     : std::make_unique<Hosting::PluginHost> (FERROVOX_VST3_BUNDLE, "");
    return *host;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, juce::PluginDescription* description)
{
    try
    {
        auto& host = hostFor (format);
        if (description != nullptr)
            *description = host.getDescription();
        return host.create (sampleRate, blockSize);
    }
    catch (const Hosting::LoadError& e)
    {
        ADD_FAILURE() << formatName (format) << ": " << e.what();
        return {};
    }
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
