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
        switch (format)
        {
            case Format::vst3: host = std::make_unique<Hosting::PluginHost> (FERROVOX_VST3_BUNDLE, ""); break;
            case Format::lv2: host = std::make_unique<Hosting::PluginHost> (FERROVOX_LV2_BUNDLE, FERROVOX_LV2_URI); break;
            case Format::clap: host = std::make_unique<Hosting::PluginHost> (FERROVOX_CLAP_FILE, ""); break;
        }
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

namespace
{
constexpr const char* vst3StateTag = "VST3PluginState";
constexpr const char* vst3ComponentTag = "IComponent";
// The plug-in's envelope: a 4-byte magic number, the 4-byte length of the XML text, the text and
// a zero byte.
constexpr size_t envelopeHeader = 8;
} // namespace

juce::MemoryBlock pluginState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    if (plugin.getPluginDescription().pluginFormatName != "VST3")
        return state;

    // The VST3 host's envelope holds the plug-in component's state as base64: the plug-in's own
    // envelope, followed by what the framework's VST3 wrapper adds of its own.
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto* component = hostXml != nullptr ? hostXml->getChildByName (vst3ComponentTag) : nullptr;
    juce::MemoryBlock componentState;
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText())
        || componentState.getSize() < envelopeHeader)
        return {};
    juce::uint32 textLength = 0;
    componentState.copyTo (&textLength, 4, sizeof (textLength));
    const auto pluginSize = envelopeHeader + juce::ByteOrder::swapIfBigEndian (textLength) + 1;
    if (pluginSize > componentState.getSize())
        return {};
    return juce::MemoryBlock (componentState.getData(), pluginSize);
}

void restorePluginState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    if (plugin.getPluginDescription().pluginFormatName != "VST3")
    {
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        return;
    }
    juce::XmlElement hostXml (vst3StateTag);
    hostXml.createNewChildElement (vst3ComponentTag)->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (hostXml, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

juce::String savedPluginXml (juce::AudioPluginInstance& plugin)
{
    const auto state = pluginState (plugin);
    const auto pluginXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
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

void setAwayFromDefaults (juce::AudioProcessor& processor)
{
    for (const auto& s : settingsAwayFromDefaults)
        setParameter (processor, s.name, s.value);
}

} // namespace Quill::HostTest
