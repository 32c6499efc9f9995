#pragma once

#include "shared/base_processor/BaseProcessor.h"
#include "shared/base_processor/ParameterLink.h"

#include <memory>

namespace Quill
{

// Not final: tests derive from it to watch the processor's own parameter hook.
class FerrovoxProcessor : public BaseProcessor
{
public:
    static constexpr const char* productVersion = FERROVOX_VERSION_STRING;
    static constexpr int buildNumber = FERROVOX_BUILD_NUMBER;

    FerrovoxProcessor();
    ~FerrovoxProcessor() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;
    void createParameters() override;
    void createPresets() override;

    // Switched on by the editor only while the user right-drags the Input or MakeUp knob.
    std::unique_ptr<ParameterLink> inputMakeUpLink;

    // The bus set the product offers to a given plug-in format.
    static BusesProperties makeBusesProperties (juce::AudioProcessor::WrapperType wrapper);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FerrovoxProcessor)
};

} // namespace Quill
