#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>
#include <string>
#include <vector>

namespace RenderTest
{

// Deterministic test signals: a decaying 220 Hz tone under noise bursts, loud enough that the
// compressor works on it. Channel 1 differs from channel 0 so swapped or dropped channels show.
juce::AudioBuffer<float> makeSignal (int channels, int length, double sampleRate, unsigned seed = 1);

enum class FileKind
{
    wavFloat,
    wav16,
    aiff24,
    flac24
};

void writeAudio (const std::filesystem::path& path, const juce::AudioBuffer<float>& audio, double sampleRate,
                 FileKind kind = FileKind::wavFloat);

struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    std::string format;
};

Audio readAudio (const std::filesystem::path& path);

struct RunResult
{
    int exitCode = -1;
    bool crashed = false;
    std::string out;
    std::string err;
};

// Runs the built ferrovox-render in `folder` with no display and no standard input.
RunResult runRenderer (const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// Starts it in the background with its output discarded; returns the process id.
int startRenderer (const std::vector<std::string>& arguments, const std::filesystem::path& folder);

std::string readBytes (const std::filesystem::path& path);

} // namespace RenderTest
