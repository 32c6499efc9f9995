#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace Quill
{

// Couples two parameters so that moving one moves the other. Changes arrive on whatever thread
// set the parameter, while the editor switches the link from the message thread: the flags are
// atomics for that reason.
class ParameterLink : public juce::AudioProcessorValueTreeState::Listener
{
public:
    enum LinkMode
    {
        sameValue = 0,
        sameDirection = 1,
        oppositeDirection = 2
    };

    ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstId,
                   const juce::String& secondId, int mode);
    ~ParameterLink() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::atomic<bool> updating { false };
    std::atomic<bool> enabled { false };

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::String firstParameterId;
    const juce::String secondParameterId;
    std::array<std::atomic<float>, 2> lastValues;
    const int linkMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterLink)
};

} // namespace Quill
