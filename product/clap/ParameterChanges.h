#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/clap.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Quill::Clap
{

// The framework's meter categories (AudioProcessorParameter::Category) have 2 in the high word.
constexpr unsigned int meterCategoryGroup = 2;

inline bool isMeter (const juce::AudioProcessorParameter& parameter)
{
    return (((unsigned int) parameter.getCategory() & 0xffff0000u) >> 16) == meterCategoryGroup;
}

// Stands between the processor and the wrapper's listener, and tells the host of the processor's
// own parameter changes the way CLAP allows. The wrapper's listener pushes every change into a
// queue written for one producer and asks the host to flush from whatever thread it is on; the
// processor sets its meter from the audio thread and the editor moves controls on the message
// thread, so that queue had two producers and the audio thread called a host function that is
// not for it.
//
// Here a change only marks its parameter's slot (atomics, from any thread), and the slots become
// output events in the next process or flush. A change made outside the host's own calls (the
// editor, a program, a restored state) also asks the host to flush, from that thread, which is
// never the audio thread. Changes made while the wrapper applies the host's events are the
// host's own and are not sent back, as the wrapper had it. The meter is read-only: its value
// leaves with each processed block, without gestures.
class ParameterChanges final : public juce::AudioProcessorListener
{
public:
    static constexpr int maxParameters = 64;

    // Marks the thread as inside a host call that hands the wrapper the host's events.
    class HostCall
    {
    public:
        HostCall() : previous (inHostCall) { inHostCall = true; }
        ~HostCall() { inHostCall = previous; }
        HostCall (const HostCall&) = delete;
        HostCall& operator= (const HostCall&) = delete;

    private:
        const bool previous;
    };

    // Takes the wrapper's place among the processor's listeners; what is not about parameters is
    // still the wrapper's to answer.
    void attach (juce::AudioProcessor& owner, juce::AudioProcessorListener& wrapperListener, const clap_plugin& wrapped,
                 const clap_plugin_params& wrappedParams, const clap_host& host);
    void detach();

    // The marked slots as output events, oldest mark first within a slot: gesture begin, value, end.
    void writeTo (const clap_output_events& out);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails& details) override;

private:
    enum Mark : uint32_t
    {
        valueMark = 1,
        gestureBeginMark = 2,
        gestureEndMark = 4,
    };

    struct Slot
    {
        clap_id id = CLAP_INVALID_ID;
        void* cookie = nullptr;
        const juce::RangedAudioParameter* choice = nullptr; // set for a choice, whose values are indexes
        bool isMeter = false;
        std::atomic<float> value { 0.0f };
        std::atomic<uint32_t> marks { 0 };
    };

    void mark (int index, uint32_t marks, const float* newValue);
    static void push (const clap_output_events& out, const Slot& slot, uint16_t type, double value);

    static thread_local bool inHostCall;

    juce::AudioProcessor* processor = nullptr;
    juce::AudioProcessorListener* wrapper = nullptr;
    const clap_host* host = nullptr;
    const clap_host_params* hostParams = nullptr;
    std::array<Slot, maxParameters> slots;
    std::atomic<bool> anyMarked { false };
};

} // namespace Quill::Clap
