/*
 * Assembles a plain-text report of the product, plugin format, operating system, CPU, host and the
 * processor's audio settings. Each field goes on its own labelled line, with blank lines between
 * the groups.
 */
#include "InfoReport.h"

#include "shared/base_processor/BaseProcessor.h"

namespace Quill
{

juce::String buildPluginInfoReport (const ProductInfo& product, const BaseProcessor& processor)
{
    juce::String report;
    report << "Plugin: " << product.name;
    report << "\nVersion: " << product.version;
    report << " BUILD " << juce::String (product.buildNumber);
    report << "\nFormat: " << juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    report << "\n\nOS: " << juce::SystemStats::getOperatingSystemName();
    report << " (" << juce::SystemStats::getCpuModel();
    report << " " << juce::SystemStats::getCpuVendor() << ")";
    report << "\n\nHost: " << juce::PluginHostType().getHostDescription();
    const auto settings = processor.getAudioSettings();
    // Channels show as inputs, a dash, then outputs, such as 2-2 for stereo in and out.
    report << "\n\nChannel Config: " << juce::String (settings.numInputChannels) << "-"
           << juce::String (settings.numOutputChannels);
    report << "\nBlocksize: " << juce::String (settings.blockSize) << " Samples";
    // The sample rate is cut to whole hertz: 44100.9 shows as 44100.
    report << "\nSamplerate: " << juce::String ((int) settings.sampleRate) << " Hz";
    return report;
}

} // namespace Quill
