#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Quill
{

// Planar float audio, one vector per channel, all of the same length.
struct AudioData
{
    double sampleRate = 0.0;
    std::vector<std::vector<float>> channels;

    int getNumChannels() const { return (int) channels.size(); }
    std::size_t getNumFrames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// Reads a RIFF WAVE file: integer PCM of 8, 16, 24 or 32 bits, or IEEE float of 32 or 64 bits,
// plain or in the extensible format. Returns an empty string on success, else a one-line reason.
std::string readWav (const std::string& path, AudioData& audio);

// The same from the bytes of a whole file in memory.
std::string parseWav (const std::vector<std::uint8_t>& bytes, AudioData& audio);

// Writes 32-bit IEEE float, so whatever the plug-in produced arrives in the file unchanged.
std::string writeWav (const std::string& path, const AudioData& audio);

std::vector<std::uint8_t> encodeWav (const AudioData& audio);

} // namespace Quill
