#pragma once

// Shared by the processor tests: the framework's start-up, an engine that records what the
// processor tells it, a processor that records its own hook, gesture and value listeners.

#include "product/Parameters.h"
#include "product/Processor.h"
#include "shared/tests/HostSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ProcessorTest
{

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// One environment for the whole executable, however many test files include this header.
inline const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// ---------------------------------------------------------------------------------------------
// What reached the engine and the processor's hook, in call order.

using QuillTest::Call;
using QuillTest::CallLog;
using QuillTest::engineCalls;

inline Call toEngine (Quill::Control c, float value) { return { Call::engine, Quill::indexOf (c), value }; }
inline Call toHook (Quill::Control c, float value) { return { Call::hook, Quill::indexOf (c), value }; }

class RecordingDsp final : public Quill::BaseDsp
{
public:
    RecordingDsp (CallLog& logToUse, double hostMeterValueToReport = 0.0)
        : log (logToUse), hostMeterValue (hostMeterValueToReport)
    {
        latencySamples = 32;
    }

    void prepareToPlay (double newSampleRate, int newBlockSize, int newNumInputChannels, int newNumOutputChannels) override
    {
        sampleRate = newSampleRate;
        blockSize = newBlockSize;
        numInputChannels = newNumInputChannels;
        numOutputChannels = newNumOutputChannels;
    }

    void parameterChanged (int index, float value) override { log.push_back ({ Call::engine, index, value }); }

    void processFloat (int, const float* const*, float* const*) noexcept override { ++processedBlocks; }
    void processDouble (int, const double* const*, double* const*) noexcept override { ++processedBlocks; }
    void processBypassedFloat (int, const float* const*, float* const*) noexcept override { ++bypassedBlocks; }
    void processBypassedDouble (int, const double* const*, double* const*) noexcept override { ++bypassedBlocks; }

    double getMeterValue (int) const noexcept override { return 0.0; }
    double getHostMeterValue (int index) const noexcept override
    {
        hostMeterQueries.push_back (index);
        return hostMeterValue;
    }

    CallLog& log;
    double hostMeterValue;
    int processedBlocks = 0;
    int bypassedBlocks = 0;
    mutable std::vector<int> hostMeterQueries;
};

// The product processor with its hook recorded next to the engine's calls.
class ObservedProcessor final : public Quill::FerrovoxProcessor
{
public:
    ObservedProcessor() { log.reserve (256); }

    RecordingDsp& useRecordingEngine (double hostMeterValue = 0.0)
    {
        auto recording = std::make_unique<RecordingDsp> (log, hostMeterValue);
        auto& ref = *recording;
        setDsp (std::move (recording));
        return ref;
    }

    void parameterChanged (int index, float value) override { log.push_back ({ Call::hook, index, value }); }

    CallLog log;
};

// ---------------------------------------------------------------------------------------------
// Driving the processor and listening as a host does: the library's helpers, and a few of the
// product's own.

using QuillTest::dragInOneGesture;
using QuillTest::envelope;
using QuillTest::HostEvent;
using QuillTest::HostListener;
using QuillTest::parameter;
using QuillTest::processBlock;
using QuillTest::processBypassedBlock;
using QuillTest::rawValue;
using QuillTest::restoreState;
using QuillTest::saveState;
using QuillTest::StateListener;
using QuillTest::xmlTextOf;

// A control's parameter ID as the table gives it.
inline juce::String idOf (Quill::Control c)
{
    const auto id = Quill::infoFor (c).id;
    return juce::String (id.data(), id.size());
}

// A raw value away from the control's default (the next choice, or a normalised value), one
// of its own for every control so that two controls mixed up would show.
inline float rawValueAwayFromDefault (const Quill::ControlInfo& info)
{
    if (info.kind == Quill::ControlKind::choice)
        return (float) (((int) info.defaultValue + 1) % info.numChoices);
    // Steps of the golden ratio spread any number of controls over 0.05 to 0.95.
    const auto step = (float) Quill::indexOf (info.control) + 1.0f;
    const float value = 0.05f + 0.9f * (step * 0.618034f - std::floor (step * 0.618034f));
    return value == info.defaultValue ? 1.0f - value : value;
}

inline juce::RangedAudioParameter& parameter (Quill::BaseProcessor& p, Quill::Control c) { return parameter (p, idOf (c)); }
inline float rawValue (Quill::BaseProcessor& p, Quill::Control c) { return rawValue (p, idOf (c)); }

inline std::map<std::string, float> rawValues (Quill::BaseProcessor& p)
{
    std::map<std::string, float> values;
    for (auto* param : p.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (param)->paramID;
        values[id.toStdString()] = rawValue (p, id);
    }
    return values;
}

// Position of a parameter in the host's list.
inline int hostIndex (Quill::BaseProcessor& p, const juce::String& id)
{
    return parameter (p, id).getParameterIndex();
}

// ---------------------------------------------------------------------------------------------
// Saved states.

inline juce::MemoryBlock envelope (const juce::String& xmlText, std::int64_t lengthField = -1)
{
    return envelope (xmlText.toStdString(), lengthField);
}

inline juce::MemoryBlock envelope (const char* xmlText, std::int64_t lengthField = -1)
{
    return envelope (std::string (xmlText), lengthField);
}

inline juce::String paramElement (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

} // namespace ProcessorTest
