/*
 * Runs a plug-in's processing on its own std::thread, started by the constructor, feeding it noise
 * blocks with optional automation until stop() is called or maxBlocks is reached. Block count and
 * the done and stopping flags are atomics that other threads can poll; the first bad output is
 * kept under a mutex and read through firstProblem().
 */
#include "AudioThread.h"

#include <chrono>

namespace Quill::Validate
{

AudioThread::AudioThread (juce::AudioPluginInstance& p, const Settings& s)
    : plugin (p), settings (s), thread ([this] { run(); })
{
}

AudioThread::~AudioThread() { stop(); }

void AudioThread::stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

std::string AudioThread::firstProblem() const
{
    const std::lock_guard<std::mutex> lock (problemLock);
    return problem;
}

void AudioThread::run()
{
    std::mt19937 rng (settings.seed);
    const auto parameters = automatableParameters (plugin);
    juce::AudioBuffer<float> buffer (bufferChannels (plugin), settings.blockSize);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    const auto started = std::chrono::steady_clock::now();
    const std::chrono::duration<double> blockDuration (settings.blockSize / settings.sampleRate);

    // The default maxBlocks of -1 never equals a block number, so such a thread runs until stop().
    for (juce::int64 block = 0; ! stopping && block != settings.maxBlocks; ++block)
    {
        if (settings.automate && ! parameters.empty())
            parameters[(size_t) block % parameters.size()]->setValue (value (rng));
        fillInput (plugin, buffer, Signal::noise, block * settings.blockSize, settings.sampleRate, rng);
        process (plugin, buffer);
        if (const auto bad = findBadOutput (plugin, buffer, true))
        {
            const std::lock_guard<std::mutex> lock (problemLock);
            // Only the first problem is kept; later bad blocks leave the message unchanged.
            if (problem.empty())
                problem = *bad + " in block " + std::to_string (block) + " of the audio thread";
        }
        ++processed;
        if (settings.paced)
            std::this_thread::sleep_until (started + std::chrono::duration_cast<std::chrono::steady_clock::duration> ((double) (block + 1) * blockDuration));
    }
    done = true;
}

} // namespace Quill::Validate
