#include "ParameterLink.h"

namespace Quill
{

ParameterLink::ParameterLink (juce::AudioProcessorValueTreeState& state, const juce::String& firstId,
                              const juce::String& secondId, int mode)
    : valueTreeState (state),
      firstParameterId (firstId),
      secondParameterId (secondId),
      linkMode (mode)
{
    valueTreeState.addParameterListener (firstParameterId, this);
    valueTreeState.addParameterListener (secondParameterId, this);

    const auto* first = valueTreeState.getParameter (firstParameterId);
    const auto* second = valueTreeState.getParameter (secondParameterId);
    lastValues[0] = first != nullptr ? first->getValue() : 0.0f;
    lastValues[1] = second != nullptr ? second->getValue() : 0.0f;
}

ParameterLink::~ParameterLink()
{
    // A listener left registered would be called after it is gone.
    valueTreeState.removeParameterListener (firstParameterId, this);
    valueTreeState.removeParameterListener (secondParameterId, this);
}

void ParameterLink::parameterChanged (const juce::String& parameterID, float newValue)
{
    auto* changed = valueTreeState.getParameter (parameterID);
    if (changed == nullptr)
        return;

    const float v = changed->convertTo0to1 (newValue);
    const bool isFirst = parameterID == firstParameterId;
    const size_t k = isFirst ? 0 : 1;

    // Claimed in one step: the thread that moves one parameter holds that parameter's listener
    // lock and takes the other's here. Were two threads to move the two parameters at once and
    // both get past the check, each would wait for the lock the other holds.
    if (! enabled.load() || updating.exchange (true))
    {
        lastValues[k] = v;
        return;
    }

    struct UpdatingScope
    {
        explicit UpdatingScope (std::atomic<bool>& f) : flag (f) {}
        ~UpdatingScope() { flag = false; }
        std::atomic<bool>& flag;
    } scope (updating);

    auto* other = valueTreeState.getParameter (isFirst ? secondParameterId : firstParameterId);
    if (other == nullptr)
        return;

    const float delta = v - lastValues[k].load();
    const float current = other->getValue();

    float newOther = v;
    if (linkMode == oppositeDirection)
        newOther = current - delta;
    else if (linkMode == sameDirection)
        newOther = current + delta;

    lastValues[k] = v;

    // The parameter would clamp by itself, but the host hears the value we send it and must
    // never be told one outside 0..1 (the other knob running into its end stop).
    newOther = juce::jlimit (0.0f, 1.0f, newOther);

    other->beginChangeGesture();
    other->setValue (newOther);
    other->sendValueChangedMessageToListeners (newOther);
    other->endChangeGesture();
}

} // namespace Quill
