/*
 * Turns the processor's own parameter changes into CLAP output events. The listener callbacks mark
 * one slot per parameter with atomics, from any thread, and writeTo, called by the proxy's process
 * and flush, drains those marks into events. attach maps each processor parameter index to its
 * CLAP ID and cookie and takes the wrapper's place as listener, and detach stops the callbacks. A
 * thread-local flag, set by HostCall, keeps the host's own changes from being sent back.
 */
#include "ParameterChanges.h"

#include <clap-juce-extensions/clap-juce-extensions.h>

namespace Quill::Clap
{

// Per thread, so a HostCall on the audio thread does not hide editor changes made on the message
// thread.
thread_local bool ParameterChanges::inHostCall = false;

void ParameterChanges::attach (juce::AudioProcessor& owner, juce::AudioProcessorListener& wrapperListener, const clap_plugin& wrapped,
                               const clap_plugin_params& wrappedParams, const clap_host& clapHost)
{
    // The wrapper's parameter list gives each processor parameter its CLAP ID and cookie.
    for (uint32_t i = 0, n = wrappedParams.count (&wrapped); i < n; ++i)
    {
        clap_param_info info {};
        if (! wrappedParams.get_info (&wrapped, i, &info))
            continue;
        const auto* variant = static_cast<const JUCEParameterVariant*> (info.cookie);
        if (variant == nullptr || variant->processorParam == nullptr)
            continue;
        const auto& parameter = *variant->processorParam;
        const int index = parameter.getParameterIndex();
        // Slots are indexed by processor parameter index; a parameter at 64 or beyond gets no slot
        // and is never reported.
        if (! juce::isPositiveAndBelow (index, maxParameters))
            continue;
        auto& slot = slots[(size_t) index];
        slot.id = info.id;
        slot.cookie = info.cookie;
        // Kept only for discrete parameters, so writeTo can send their values as indexes.
        slot.choice = parameter.isDiscrete() ? variant->rangedParameter : nullptr;
        slot.isMeter = isMeter (parameter);
    }

    host = &clapHost;
    hostParams = static_cast<const clap_host_params*> (clapHost.get_extension (&clapHost, CLAP_EXT_PARAMS));
    processor = &owner;
    wrapper = &wrapperListener;
    // The wrapper's listener stops hearing parameter changes; audioProcessorChanged still forwards
    // everything else to it.
    owner.removeListener (wrapper);
    owner.addListener (this);
}

void ParameterChanges::detach()
{
    if (processor != nullptr)
        processor->removeListener (this);
    processor = nullptr;
}

void ParameterChanges::mark (int index, uint32_t marks, const float* newValue)
{
    if (! juce::isPositiveAndBelow (index, maxParameters))
        return;
    auto& slot = slots[(size_t) index];
    if (slot.id == CLAP_INVALID_ID)
        return;
    // A meter is only a value: gesture calls without a value are dropped, and a meter is marked
    // even inside a host call.
    if (slot.isMeter)
    {
        if (newValue == nullptr)
            return;
        marks = valueMark;
    }
    else if (inHostCall)
        return;

    // Stored before the release fetch_or, so writeTo's acquire exchange of the marks sees this
    // value.
    if (newValue != nullptr)
        slot.value.store (*newValue, std::memory_order_relaxed);
    slot.marks.fetch_or (marks, std::memory_order_release);
    anyMarked.store (true, std::memory_order_release);

    // The meter moves only inside process, which carries it to the host.
    if (! slot.isMeter && ! inHostCall && hostParams != nullptr)
        hostParams->request_flush (host);
}

void ParameterChanges::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    mark (index, valueMark, &newValue);
}

void ParameterChanges::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    mark (index, gestureBeginMark, nullptr);
}

void ParameterChanges::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    mark (index, gestureEndMark, nullptr);
}

// Latency and state changes: the wrapper passes them to the host on the main thread itself.
void ParameterChanges::audioProcessorChanged (juce::AudioProcessor* changed, const ChangeDetails& details)
{
    if (wrapper != nullptr)
        wrapper->audioProcessorChanged (changed, details);
}

void ParameterChanges::push (const clap_output_events& out, const Slot& slot, uint16_t type, double value)
{
    if (type == CLAP_EVENT_PARAM_VALUE)
    {
        clap_event_param_value event {};
        event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
        event.param_id = slot.id;
        event.cookie = slot.cookie;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        out.try_push (&out, &event.header);
        return;
    }
    clap_event_param_gesture event {};
    event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    event.param_id = slot.id;
    out.try_push (&out, &event.header);
}

void ParameterChanges::writeTo (const clap_output_events& out)
{
    // Cleared before the scan, so a mark made during it raises the flag again for the next call.
    if (! anyMarked.exchange (false, std::memory_order_acquire))
        return;
    for (auto& slot : slots)
    {
        const auto marks = slot.marks.exchange (0, std::memory_order_acquire);
        if (marks == 0)
            continue;
        if ((marks & gestureBeginMark) != 0)
            push (out, slot, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0.0);
        if ((marks & valueMark) != 0)
        {
            const auto normalised = slot.value.load (std::memory_order_relaxed);
            // Example: a three-way choice at normalised 0.5 goes out as 1.0, its index; other
            // parameters go out normalised.
            push (out, slot, CLAP_EVENT_PARAM_VALUE, slot.choice != nullptr ? (double) slot.choice->convertFrom0to1 (normalised) : (double) normalised);
        }
        if ((marks & gestureEndMark) != 0)
            push (out, slot, CLAP_EVENT_PARAM_GESTURE_END, 0.0);
    }
}

} // namespace Quill::Clap
