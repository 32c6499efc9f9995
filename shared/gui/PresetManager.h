#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

class BaseProcessor;

// A drop-down list of the processor's factory programs.
class PresetManager : public juce::Component
{
public:
    explicit PresetManager (BaseProcessor& p);
    ~PresetManager() override = default;

    void resized() override;

    juce::ComboBox& getPresetBox() noexcept { return presetBox; }

private:
    juce::ComboBox presetBox;
    BaseProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace Quill
