/*
 * Helpers that drive an AudioProcessor the way a host does and record what comes back.
 * processBlock and processBypassedBlock feed a cleared buffer and an empty MIDI buffer. parameter
 * and rawValue look parameters up through the processor's value-tree state. HostListener and
 * StateListener collect notifications in arrival order, so tests can compare whole sequences.
 * saveState, restoreState, xmlTextOf and envelope build and take apart the saved-state blob: an
 * 8-byte header, then the text, then one zero byte.
 */
#pragma once

// Driving a processor of the family and listening to it as a host does; the product's tests use
// these too.

#include "shared/base_processor/BaseProcessor.h"

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QuillTest
{

// What reached an engine and the processor's own hook, in call order.
struct Call
{
    enum Source
    {
        engine,
        hook
    };

    Source source;
    int index;
    float value;

    // Compares value with ==, so a logged NaN never matches and +0 matches -0.
    bool operator== (const Call& other) const { return source == other.source && index == other.index && value == other.value; }
};

inline std::ostream& operator<< (std::ostream& out, const Call& c)
{
    return out << (c.source == Call::engine ? "engine(" : "hook(") << c.index << ", " << c.value << ")";
}

using CallLog = std::vector<Call>;

// Keeps only the engine entries, in their original order.
inline std::vector<Call> engineCalls (const CallLog& log)
{
    std::vector<Call> calls;
    for (const auto& c : log)
        if (c.source == Call::engine)
            calls.push_back (c);
    return calls;
}

template <typename Sample = float>
void processBlock (juce::AudioProcessor& p, int numSamples = 64)
{
    // Gives at least one channel even with no buses, and enough channels for the wider of input
    // and output, so every output channel can be processed in place.
    juce::AudioBuffer<Sample> buffer (juce::jmax (1, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

inline void processBypassedBlock (juce::AudioProcessor& p, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (juce::jmax (1, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
}

// Throws std::runtime_error naming the id instead of returning null, so a mistyped id fails the
// test at once.
inline juce::RangedAudioParameter& parameter (Quill::BaseProcessor& p, const juce::String& id)
{
    auto* found = p.getValueTreeState().getParameter (id);
    if (found == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *found;
}

// The raw value the engine would receive: normalised for floats, the choice index for choices.
inline float rawValue (Quill::BaseProcessor& p, const juce::String& id)
{
    // The id must name an existing parameter; unlike parameter(), this lookup is not checked.
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

struct HostEvent
{
    enum Kind
    {
        gestureBegin,
        valueChanged,
        gestureEnd
    };

    Kind kind;
    int parameterIndex;
    float value;
};

class HostListener final : public juce::AudioProcessorListener
{
public:
    // Registers on construction and unregisters on destruction, so only later events are recorded.
    // The listener holds the processor by reference and must not outlive it.
    explicit HostListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ HostEvent::valueChanged, index, value });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ HostEvent::gestureBegin, index, 0.0f });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ HostEvent::gestureEnd, index, 0.0f });
    }

    // Keeps arrival order, so a test can check the begin, change and end sequence of one
    // parameter.
    std::vector<HostEvent> eventsFor (int parameterIndex) const
    {
        std::vector<HostEvent> selected;
        for (const auto& e : events)
            if (e.parameterIndex == parameterIndex)
                selected.push_back (e);
        return selected;
    }

    int count (HostEvent::Kind kind, int parameterIndex) const
    {
        int n = 0;
        for (const auto& e : events)
            n += (e.kind == kind && e.parameterIndex == parameterIndex) ? 1 : 0;
        return n;
    }

    juce::AudioProcessor& processor;
    std::vector<HostEvent> events;
};

// A knob drag as an editor's attachment makes it: one gesture per move.
inline void dragInOneGesture (juce::RangedAudioParameter& param, float to)
{
    param.beginChangeGesture();
    param.setValueNotifyingHost (to);
    param.endChangeGesture();
}

// A listener of the parameter state that records every change it is told about.
struct StateListener final : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String& id, float value) override { changes.emplace_back (id, value); }
    std::vector<std::pair<juce::String, float>> changes;
};

inline juce::MemoryBlock saveState (Quill::BaseProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (Quill::BaseProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

inline juce::String xmlTextOf (const juce::MemoryBlock& state)
{
    // Skips the 8-byte header and the trailing zero byte: a 3-byte text makes a 12-byte block, and
    // 12 - 9 = 3 bytes are read from offset 8.
    return juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 9);
}

// The binary envelope around a text's bytes, with the true length unless another is given.
inline juce::MemoryBlock envelope (const std::string& utf8, std::int64_t lengthField = -1)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        // A negative lengthField means the real size. Any other value is cut to 32 bits, so a test
        // can write a length that disagrees with the text; for example, 2^32 + 1 is stored as 1.
        out.writeInt ((int) (std::uint32_t) (lengthField < 0 ? (std::int64_t) utf8.size() : lengthField));
        out.write (utf8.data(), utf8.size());
        out.writeByte (0);
    }
    return block;
}

} // namespace QuillTest
