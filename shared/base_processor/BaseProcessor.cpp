#include "BaseProcessor.h"

#include "ControlText.h"
#include "ParameterText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace Quill
{

BaseProcessor::BaseProcessor (const BusesProperties& buses, const juce::String& nameOfProduct)
    : juce::AudioProcessor (buses),
      productName (nameOfProduct),
      valueTreeState (*this, nullptr)
{
}

BaseProcessor::~BaseProcessor()
{
    engine.reset();
}

void BaseProcessor::initialise()
{
    createParameters();
    valueTreeState.state = juce::ValueTree ("OK");
    createPresets();
}

const juce::String BaseProcessor::getName() const
{
    return productName;
}

// ---------------------------------------------------------------------------------------------
// Lifecycle and audio

int BaseProcessor::getEngineInputChannels() const
{
    return getChannelCountOfBus (true, 0);
}

BaseProcessor::AudioSettings BaseProcessor::getAudioSettings() const noexcept
{
    return { lastSampleRate.load(), lastBlockSize.load(), lastNumInputChannels.load(), lastNumOutputChannels.load() };
}

void BaseProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int totalInputs = getTotalNumInputChannels();
    const int totalOutputs = getTotalNumOutputChannels();
    const int engineInputs = getEngineInputChannels();

    if (lastSampleRate.load() == 0.0)
        ignoreNextProgramChange = true;

    // The engine resets its controls to their defaults whenever its own settings change (or it
    // was refused a rate in between); once it has held the user's values, they must follow.
    const bool engineKeepsControls = engine->isPreparedFor (sampleRate, maximumExpectedSamplesPerBlock, engineInputs, totalOutputs);

    lastSampleRate = sampleRate;
    lastBlockSize = maximumExpectedSamplesPerBlock;
    lastNumInputChannels = totalInputs;
    lastNumOutputChannels = totalOutputs;

    engine->prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock, engineInputs, totalOutputs);

    if (! engineKeepsControls && engineWasPrepared)
        forceParameterUpdate = true;
    engineWasPrepared = engineWasPrepared || engine->isPrepared();

    if (engine->latencySamples != getLatencySamples())
        setLatencySamples (engine->latencySamples);
}

template <typename Sample>
void BaseProcessor::process (juce::AudioBuffer<Sample>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    ignoreNextProgramChange = false;

    if (! engine->isPrepared())
    {
        // A host that processes before preparing gets silence, not stale buffer contents. The
        // parameters wait: an unprepared engine ignores them, so they count as not yet sent.
        buffer.clear();
        return;
    }

    updateParameters();

    if constexpr (std::is_same_v<Sample, float>)
        engine->processFloat (buffer.getNumSamples(), buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers());
    else
        engine->processDouble (buffer.getNumSamples(), buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers());
}

template <typename Sample>
void BaseProcessor::processBypassed (juce::AudioBuffer<Sample>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    if (getLatencySamples() != 0 && engine->isPrepared())
    {
        if constexpr (std::is_same_v<Sample, float>)
            engine->processBypassedFloat (buffer.getNumSamples(), buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers());
        else
            engine->processBypassedDouble (buffer.getNumSamples(), buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers());
        return;
    }

    for (int ch = getMainBusNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

void BaseProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}

void BaseProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    process (buffer);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBypassed (buffer);
}

void BaseProcessor::processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    processBypassed (buffer);
}

juce::AudioProcessorEditor* BaseProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void BaseProcessor::registerParameter (int index, const juce::String& name, float defaultValue)
{
    parameterValues[(size_t) index] = valueTreeState.getRawParameterValue (name);
    lastParameterValues[(size_t) index] = defaultValue;
    parameterIds[(size_t) index] = name;
    ++numParameters;
}

void BaseProcessor::addFloatParameter (int index, const juce::String& name, float defaultValue,
                                       const juce::AudioParameterFloatAttributes& attributes)
{
    valueTreeState.createAndAddParameter (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID (name, 1), name, juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue, attributes));
    registerParameter (index, name, defaultValue);
}

void BaseProcessor::createFloatParameter (int index, const juce::String& name, float defaultValue,
                                          ValueToText valueToText, TextToValue textToValue, bool isMeta)
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (std::move (valueToText))
                                .withValueFromStringFunction (std::move (textToValue))
                                .withMeta (isMeta);
    addFloatParameter (index, name, defaultValue, attributes);
}

void BaseProcessor::createFloatParameter (int index, const juce::String& name, float min, float max, float defaultValue,
                                          const juce::String& suffix, bool isMeta, int decimals)
{
    const double low = min;
    const double span = (double) max - (double) min;
    auto valueToText = [low, span, suffix, decimals] (float value, int) {
        const auto quantity = (float) ((double) value * span + low);
        return formatParameterText (quantity, decimals, suffix);
    };
    auto textToValue = [low, span] (const juce::String& text) {
        return (float) ((parseLeadingNumber (text) - low) / span);
    };
    createFloatParameter (index, name, defaultValue, std::move (valueToText), std::move (textToValue), isMeta);
}

void BaseProcessor::createChoicesParameter (int index, const juce::String& name, const juce::StringArray& choices,
                                            int defaultIndex)
{
    valueTreeState.createAndAddParameter (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID (name, 1), name, choices, defaultIndex));
    registerParameter (index, name, (float) defaultIndex);
}

void BaseProcessor::createControl (int index, const ControlDescription& control)
{
    const juce::String id (control.id.data(), control.id.size());
    switch (control.kind)
    {
        case ControlKind::choice:
        {
            juce::StringArray names;
            for (int i = 0; i < control.numChoices; ++i)
                names.add (control.choices[(size_t) i]);
            createChoicesParameter (index, id, names, (int) control.defaultValue);
            break;
        }
        case ControlKind::percentage:
        {
            // The family's rule for ranges shows the row's quantity between its two ends.
            const auto shownAt = [&control] (float v) { return (float) (control.toUnit (v) * control.textScale); };
            createFloatParameter (index, id, shownAt (0.0f), shownAt (1.0f), control.defaultValue, control.suffix, control.isMeta,
                                  control.decimals);
            break;
        }
        case ControlKind::linear:
        case ControlKind::logarithmic:
            createFloatParameter (
                index, id, control.defaultValue, [control] (float v, int) { return controlText (control, v); },
                [control] (const juce::String& text) { return controlValueForText (control, text); }, control.isMeta);
            break;
    }
}

void BaseProcessor::addHostMeter (std::unique_ptr<juce::RangedAudioParameter> meter)
{
    auto* added = valueTreeState.createAndAddParameter (std::move (meter));
    hostMeterIds[(size_t) numHostMeters] = added->getParameterID();
    hostMeterParameters[(size_t) numHostMeters] = added;
    ++numHostMeters;
}

void BaseProcessor::addProgram (const juce::String& name, const float* values, int numValues)
{
    jassert (numPrograms < maxPrograms && numValues <= Program::maxValues);
    auto& program = programs[(size_t) numPrograms];
    program.index = numPrograms;
    program.name = name;
    program.numValues = numValues;
    std::copy (values, values + numValues, program.values.begin());
    ++numPrograms;
}

void BaseProcessor::parameterChanged (int, float)
{
}

void BaseProcessor::updateParameters() noexcept
{
    const bool forced = forceParameterUpdate.exchange (false);

    for (int i = 0; i < numParameters; ++i)
    {
        float current = parameterValues[(size_t) i]->load();

        // The framework clamps everything a host sends except NaN; the engine never gets one and
        // keeps the value it last received.
        if (! std::isfinite (current))
            current = lastParameterValues[(size_t) i];

        if (forced || std::abs (lastParameterValues[(size_t) i] - current) >= 1.0e-4f)
        {
            lastParameterValues[(size_t) i] = current;
            engine->parameterChanged (i, current);
            parameterChanged (i, current);
        }
    }

    for (int j = 0; j < numHostMeters; ++j)
    {
        // Looked up once at creation: a map search per block is needless work on this thread.
        auto* meter = hostMeterParameters[(size_t) j];
        const auto v = (float) engine->getHostMeterValue (j);
        meter->beginChangeGesture();
        meter->setValue (v);
        meter->sendValueChangedMessageToListeners (v);
        meter->endChangeGesture();
    }
}

void BaseProcessor::setParameterValue (int index, float normalisedValue)
{
    if (auto* parameter = valueTreeState.getParameter (parameterIds[(size_t) index]))
    {
        parameter->beginChangeGesture();
        parameter->setValue (normalisedValue);
        parameter->sendValueChangedMessageToListeners (normalisedValue);
        parameter->endChangeGesture();
    }
}

// ---------------------------------------------------------------------------------------------
// Programs

int BaseProcessor::getNumPrograms()
{
    return numPrograms;
}

int BaseProcessor::getCurrentProgram()
{
    return currentProgram;
}

static int clampProgram (int program, int count)
{
    if (program >= count)
        return count - 1;
    return program < 1 ? 0 : program;
}

void BaseProcessor::setCurrentProgram (int program)
{
    if (ignoreNextProgramChange.exchange (false))
        return;
    loadProgram (program);
    ignoreNextProgramChange = false;
}

void BaseProcessor::loadProgram (int program)
{
    if (numPrograms <= 0)
        return;

    const int position = clampProgram (program, numPrograms);
    currentProgram = position;

    const auto& selected = programs[(size_t) position];
    for (int j = 0; j < selected.numValues; ++j)
    {
        if (auto* parameter = valueTreeState.getParameter (parameterIds[(size_t) j]))
        {
            parameter->setValue (selected.values[(size_t) j]);
            parameter->sendValueChangedMessageToListeners (selected.values[(size_t) j]);
        }
    }
}

const juce::String BaseProcessor::getProgramName (int program)
{
    if (numPrograms <= 0)
        return {};
    return programs[(size_t) clampProgram (program, numPrograms)].name;
}

// ---------------------------------------------------------------------------------------------
// State

void BaseProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = valueTreeState.copyState();
    writeCurrentValues (state);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

float BaseProcessor::currentOrDefaultValue (juce::RangedAudioParameter& parameter)
{
    const auto* raw = valueTreeState.getRawParameterValue (parameter.paramID);
    const float current = raw != nullptr ? raw->load() : parameter.convertFrom0to1 (parameter.getValue());
    return std::isfinite (current) ? current : parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void BaseProcessor::writeCurrentValues (juce::ValueTree& tree)
{
    // The framework only writes values that changed since its last flush, and never into the
    // entries it adds after a restore: a saved state would keep a restored text such as "7" or
    // have no value at all. Every known entry is saved with the parameter's current value.
    for (auto child : tree)
        if (auto* parameter = valueTreeState.getParameter (child.getProperty ("id").toString()))
            child.setProperty ("value", (double) currentOrDefaultValue (*parameter), nullptr);
}

void BaseProcessor::dropRepeatedProperties (juce::ValueTree& tree)
{
    // XML may repeat an attribute. The framework keeps every copy in the tree, reads the first
    // but saves the last, so a saved state would not hold the value in use. The first one counts.
    juce::NamedValueSet firsts;
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (! firsts.contains (name))
            firsts.set (name, tree.getProperty (name));
    }

    if (firsts.size() != tree.getNumProperties())
    {
        tree.removeAllProperties (nullptr);
        for (const auto& property : firsts)
            tree.setProperty (property.name, property.value, nullptr);
    }

    for (auto child : tree)
        dropRepeatedProperties (child);
}

void BaseProcessor::sanitiseStateValues (juce::ValueTree& tree) const
{
    // A value the parser reads as NaN or infinite would pass straight through the framework's
    // clamping into the parameter and the engine; such an entry means the parameter's default.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;

        const double value = child.getProperty ("value");
        if (std::isfinite (value))
            continue;

        auto* parameter = valueTreeState.getParameter (child.getProperty ("id").toString());
        if (parameter == nullptr)
            continue;

        child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

void BaseProcessor::addMissingParameters (juce::ValueTree& tree)
{
    // The framework resets a parameter that a restored state lacks to its default when it adds
    // the entry for it. Adding the entry ourselves, with the current value, keeps the value;
    // the order is the one the framework would use, by ID.
    juce::Array<juce::RangedAudioParameter*> missing;
    for (auto* p : getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        auto* parameter = withId != nullptr ? valueTreeState.getParameter (withId->paramID) : nullptr;
        if (parameter != nullptr && ! tree.getChildWithProperty ("id", parameter->paramID).isValid())
            missing.add (parameter);
    }

    std::sort (missing.begin(), missing.end(), [] (const auto* a, const auto* b) { return a->paramID.compare (b->paramID) < 0; });

    for (auto* parameter : missing)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", parameter->paramID, nullptr);
        child.setProperty ("value", (double) currentOrDefaultValue (*parameter), nullptr);
        tree.appendChild (child, nullptr);
    }
}

namespace
{
// The length of the well-formed UTF-8 sequence at the start of `bytes`, or 0. Overlong forms,
// surrogates and code points past U+10FFFF are refused: the framework decodes them to other
// characters and writes those back with a different byte count, so a state holding one would
// change with every save.
size_t wellFormedSequenceLength (std::string_view bytes)
{
    const auto byte = [&] (size_t i) { return (unsigned char) bytes[i]; };
    const auto lead = byte (0);
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
    {
        length = 3;
        low = 0xa0;
    }
    else if (lead == 0xed)
    {
        length = 3;
        high = 0x9f;
    }
    else if (lead >= 0xe1 && lead <= 0xef)
        length = 3;
    else if (lead == 0xf0)
    {
        length = 4;
        low = 0x90;
    }
    else if (lead == 0xf4)
    {
        length = 4;
        high = 0x8f;
    }
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else
        return 0;

    if (bytes.size() < length || byte (1) < low || byte (1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte (i) & 0xc0) != 0x80)
            return 0;
    return length;
}

// The framework takes the text as UTF-8 without checking it, and its XML reader steps over as
// many bytes as a sequence's first byte announces: a damaged sequence at the end of the text
// makes it read past the data.
bool isWellFormedUtf8 (std::string_view text)
{
    while (! text.empty())
    {
        const auto length = wellFormedSequenceLength (text);
        if (length == 0)
            return false;
        text.remove_prefix (length);
    }
    return true;
}

// The framework's XML reader loops for ever on a processing instruction inside an element that
// text follows. A saved state has none but the declaration it starts with.
bool hasStrayProcessingInstruction (std::string_view text)
{
    const auto start = text.find_first_not_of (" \t\r\n");
    const bool declared = start != std::string_view::npos && text.compare (start, 5, "<?xml") == 0;
    const auto from = declared ? start + 2 : 0;
    return text.find ("<?", from) != std::string_view::npos;
}
} // namespace

std::unique_ptr<juce::XmlElement> BaseProcessor::readStateXml (const void* data, int sizeInBytes)
{
    if (sizeInBytes > 8)
    {
        // The bytes the framework reads: as many as the length field says and the data holds,
        // up to the first zero byte.
        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        const auto* bytes = static_cast<const char*> (data) + 8;
        const std::string_view text (bytes, length > 0 ? strnlen (bytes, (size_t) std::min (sizeInBytes - 8, length)) : 0);
        if (! isWellFormedUtf8 (text) || hasStrayProcessingInstruction (text))
            return {};
    }
    return getXmlFromBinary (data, sizeInBytes);
}

void BaseProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (valueTreeState.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    dropRepeatedProperties (tree);
    sanitiseStateValues (tree);
    addMissingParameters (tree);
    valueTreeState.replaceState (tree);
}

// ---------------------------------------------------------------------------------------------
// Layouts

bool BaseProcessor::hasUsableMainBuses (const BusesLayout& layout)
{
    const auto mainIn = layout.getMainInputChannelSet();
    const auto mainOut = layout.getMainOutputChannelSet();
    if (mainIn.isDisabled() || mainOut.isDisabled())
        return false;
    return mainIn.size() <= 2 && mainOut.size() <= 2;
}

bool BaseProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return hasUsableMainBuses (layout) && layout.getMainInputChannelSet() == layout.getMainOutputChannelSet();
}

} // namespace Quill
