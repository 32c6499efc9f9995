#pragma once

// A thread that processes blocks of noise until it is told to stop or has done a given number,
// the way a device callback drives a plug-in, and remembers what went wrong in its output.

#include "Audio.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace Quill::Validate
{

class AudioThread
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 256;
        juce::int64 maxBlocks = -1; // until stopped
        bool automate = false;      // move a parameter before every block, as automation does
        bool paced = false;         // no faster than the audio plays, as a device drives it
        unsigned seed = 1;
    };

    AudioThread (juce::AudioPluginInstance& plugin, const Settings& settings);
    ~AudioThread();

    void stop();
    bool isDone() const { return done.load(); }
    juce::int64 blocks() const { return processed.load(); }
    std::string firstProblem() const;

private:
    void run();

    juce::AudioPluginInstance& plugin;
    const Settings settings;
    std::atomic<bool> stopping { false }, done { false };
    std::atomic<juce::int64> processed { 0 };
    mutable std::mutex problemLock;
    std::string problem;
    std::thread thread;
};

} // namespace Quill::Validate
