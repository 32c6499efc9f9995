// Saved states as hosts hand them back: the bytes of the binary envelope as they are (VST3 and
// every other format that stores the processor's bytes), XML text inside an envelope made for it
// (states edited or produced by other tools), or base64 text (how the LV2 wrapper and the
// Standalone store a state). The first byte chooses the path, the rest is the state.
//
// Whatever restores must save to a well-formed envelope, restore from that into a fresh
// processor to the same parameter values and bytes, and leave a processor whose audio is finite.

#include "FrameworkSupport.h"
#include "FuzzSupport.h"

#include "product/Processor.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
using Quill::FerrovoxProcessor;
using Quill::Fuzz::require;

enum Feed
{
    binaryFeed,
    xmlTextFeed,
    base64TextFeed,
    numFeeds
};

constexpr juce::uint32 envelopeMagic = 0x21324356;
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;

juce::MemoryBlock envelopeAround (const void* text, std::size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) envelopeMagic);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// JUCE 7.0.5's decoder reads the "<size>." prefix into an int and allocates that many bytes
// without a check: a negative or overflowing size asks for exabytes and throws before the
// plug-in sees anything, inside the framework's LV2 wrapper. Nothing of ours can catch it, so the
// target leaves such prefixes out and fuzzes what reaches the plug-in.
bool sizePrefixFitsAnInt (const std::string& text)
{
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return true;
    return dot <= 9 && text.find_first_not_of ("0123456789") >= dot;
}

juce::MemoryBlock stateBytes (Feed feed, const juce::uint8* data, std::size_t size)
{
    if (feed == xmlTextFeed)
        return envelopeAround (data, size);
    if (feed == base64TextFeed)
    {
        // As the LV2 wrapper takes the host's text: 8-bit characters, never decoded as UTF-8,
        // from a zero-terminated string (the framework reads the byte after the last).
        const std::string text ((const char*) data, size);
        juce::MemoryBlock decoded;
        if (! sizePrefixFitsAnInt (text))
            return decoded;
        decoded.fromBase64Encoding (juce::String (text.c_str(), size));
        return decoded;
    }
    return { data, size };
}

void restore (FerrovoxProcessor& processor, const juce::MemoryBlock& bytes)
{
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

juce::MemoryBlock save (FerrovoxProcessor& processor)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    return bytes;
}

void checkEnvelope (const juce::MemoryBlock& saved)
{
    require (saved.getSize() >= 9, "a saved state holds at least the envelope");
    const auto* bytes = static_cast<const char*> (saved.getData());
    require (juce::ByteOrder::littleEndianInt (bytes) == envelopeMagic, "saved state starts with the magic number");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    require (length == saved.getSize() - 9, "length field is the total size minus 9");
    require (bytes[saved.getSize() - 1] == 0, "saved text ends in a zero byte");
    require (std::memchr (bytes + 8, '\n', length) == nullptr, "saved text is one line");
    require (std::memchr (bytes + 8, 0, length) == nullptr, "saved text has no zero byte inside");
}

void checkParameterValues (FerrovoxProcessor& processor)
{
    for (int i = 0; i < processor.getNumIndexedParameters(); ++i)
    {
        const auto& id = processor.getParameterId (i);
        auto* parameter = processor.getValueTreeState().getParameter (id);
        require (parameter != nullptr, "every parameter index has a parameter");
        const float normalised = parameter->getValue();
        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised value in 0..1");
        const float raw = processor.getValueTreeState().getRawParameterValue (id)->load();
        const auto& range = parameter->getNormalisableRange();
        require (std::isfinite (raw) && raw >= range.start && raw <= range.end, "raw value within its range");
    }
}

void checkSameValues (FerrovoxProcessor& a, FerrovoxProcessor& b)
{
    for (int i = 0; i < a.getNumIndexedParameters(); ++i)
    {
        const auto& id = a.getParameterId (i);
        require (a.getValueTreeState().getRawParameterValue (id)->load() == b.getValueTreeState().getRawParameterValue (id)->load(),
                 "a saved state restores every parameter exactly");
    }
}

template <typename Sample>
void processAndCheck (FerrovoxProcessor& processor)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    // A hot 1 kHz tone on the main input and a quieter one on the side-chain.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, (Sample) ((ch < 2 ? 1.5 : 0.25) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRate)));
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            require (std::isfinite ((double) buffer.getSample (ch, i)), "processed audio is finite");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    Quill::Fuzz::startFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto feed = (Feed) (data[0] % numFeeds);
    const auto bytes = stateBytes (feed, data + 1, size - 1);

    FerrovoxProcessor restored;
    restore (restored, bytes);
    checkParameterValues (restored);

    const auto saved = save (restored);
    checkEnvelope (saved);

    FerrovoxProcessor again;
    restore (again, saved);
    checkSameValues (restored, again);
    require (save (again) == saved, "a saved state restores and saves to identical bytes");

    restored.prepareToPlay (sampleRate, blockSize);
    processAndCheck<float> (restored);
    processAndCheck<double> (restored);
    return 0;
}
