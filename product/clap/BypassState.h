#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace Quill::Clap
{

// The CLAP's state is the processor's own bytes, the framework's envelope around the XML, then
// the host's bypass switch, which no other format keeps inside the plug-in: the four bytes
// "byps" and one byte, 1 when bypassed. Readers of the envelope stop at the length it gives, so
// the VST3 and the LV2 read the CLAP's state unchanged, and the CLAP reads theirs and those of
// older versions, whose switch was off.
namespace BypassState
{
constexpr std::array<char, 4> tag { 'b', 'y', 'p', 's' };
constexpr uint32_t envelopeMagic = 0x21324356; // "VC2!", the framework's copyXmlToBinary
constexpr size_t envelopeHeaderSize = 8;       // magic, then the text's length
constexpr size_t envelopeTerminatorSize = 1;   // the zero byte after the text
constexpr size_t trailerSize = tag.size() + 1;

inline uint32_t readLittleEndian (const uint8_t* bytes)
{
    return (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8) | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
}

inline void append (juce::MemoryBlock& state, bool bypassed)
{
    state.append (tag.data(), tag.size());
    const uint8_t value = bypassed ? 1 : 0;
    state.append (&value, 1);
}

// The switch a state holds: nothing when the bytes are no state the processor would read (it
// ignores those too), off when the envelope has no switch after it.
inline std::optional<bool> read (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (size <= envelopeHeaderSize || readLittleEndian (bytes) != envelopeMagic)
        return std::nullopt;
    // The framework reads the length as a signed number and takes only a positive one.
    const auto textLength = (int32_t) readLittleEndian (bytes + 4);
    if (textLength <= 0)
        return std::nullopt;
    const auto end = envelopeHeaderSize + (size_t) textLength + envelopeTerminatorSize;
    if (size < end + trailerSize || std::memcmp (bytes + end, tag.data(), tag.size()) != 0)
        return false;
    return bytes[end + tag.size()] != 0;
}
} // namespace BypassState

} // namespace Quill::Clap
