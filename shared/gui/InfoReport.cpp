#include "InfoReport.h"

#include "../base_processor/BaseProcessor.h"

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
    report << "\n\nChannel Config: " << juce::String (processor.lastNumInputChannels.load()) << "-"
           << juce::String (processor.lastNumOutputChannels.load());
    report << "\nBlocksize: " << juce::String (processor.lastBlockSize.load()) << " Samples";
    report << "\nSamplerate: " << juce::String ((int) processor.lastSampleRate.load()) << " Hz";
    return report;
}

} // namespace Quill
