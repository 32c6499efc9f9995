#pragma once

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

// Reads any file libsndfile reads (WAV, AIFF, FLAC, among others), integer samples scaled to
// -1 .. 1. Returns an empty string on success, else a one-line reason.
std::string readAudioFile (const std::string& path, AudioData& audio);

// Writes 32-bit IEEE float WAVE, so whatever the plug-in produced arrives in the file unchanged.
std::string writeAudioFile (const std::string& path, const AudioData& audio);

} // namespace Quill
