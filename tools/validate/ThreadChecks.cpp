// Parameters changed by other threads while audio is processed.

#include "AudioThread.h"
#include "Checks.h"

#include <chrono>

namespace Quill::Validate::Checks
{

namespace
{
constexpr double rate = 48000.0;
constexpr juce::int64 threadedBlocks = 400;
constexpr juce::int64 smallBlocks = 500;
constexpr int smallBlockSize = 32;
constexpr auto longest = std::chrono::seconds (30);

void requireCleanAudio (const AudioThread& audio)
{
    const auto problem = audio.firstProblem();
    require (problem.empty(), problem);
}
} // namespace

void parameterThreads (CheckContext& context)
{
    auto plugin = context.create();
    prepare (*plugin, rate, 256);
    const auto parameters = automatableParameters (*plugin);
    require (! parameters.empty() || plugin->getParameters().isEmpty(), "no parameter can be automated");

    AudioThread::Settings settings;
    settings.maxBlocks = threadedBlocks;
    settings.seed = context.options.seed;
    std::atomic<juce::int64> changes { 0 };
    std::atomic<juce::int64> changesWhileProcessing { 0 };
    {
        AudioThread audio (*plugin, settings);
        // The second thread sets parameters as a control surface or a host's automation thread
        // would, both with and without telling the host, and reads them back.
        std::thread setter ([&, seed = context.rng()] {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            while (! audio.isDone())
            {
                for (size_t i = 0; i < parameters.size(); ++i)
                {
                    auto* parameter = parameters[(i * 7 + (size_t) changes.load()) % parameters.size()];
                    if (i % 2 == 0)
                        parameter->setValue (value (rng));
                    else
                        parameter->setValueNotifyingHost (value (rng));
                    (void) parameter->getValue();
                    ++changes;
                    if (audio.blocks() > 0)
                        ++changesWhileProcessing;
                }
                std::this_thread::yield();
            }
        });
        // The message thread delivers whatever the host side posts meanwhile.
        const auto started = std::chrono::steady_clock::now();
        while (! audio.isDone() && std::chrono::steady_clock::now() - started < longest)
            pumpMessages (2);
        audio.stop();
        setter.join();
        requireCleanAudio (audio);
        require (audio.blocks() == threadedBlocks, "the audio thread processed only " + std::to_string (audio.blocks())
                                                       + " of " + std::to_string (threadedBlocks) + " blocks in "
                                                       + std::to_string (longest.count()) + " s");
    }
    require (parameters.empty() || changesWhileProcessing > 0, "the two threads never overlapped");
    pumpMessages (5);
    context.note (std::to_string (changes.load()) + " changes from a second thread during " + std::to_string (threadedBlocks)
                  + " blocks");
}

void messageThreadParameters (CheckContext& context)
{
    auto plugin = context.create();
    prepare (*plugin, rate, smallBlockSize);
    const auto parameters = automatableParameters (*plugin);

    AudioThread::Settings settings;
    settings.blockSize = smallBlockSize;
    settings.maxBlocks = smallBlocks;
    settings.paced = true;
    settings.seed = context.options.seed;
    juce::int64 changes = 0;
    {
        AudioThread audio (*plugin, settings);
        const auto started = std::chrono::steady_clock::now();
        while (! audio.isDone() && std::chrono::steady_clock::now() - started < longest)
        {
            if (! parameters.empty())
            {
                auto* parameter = parameters[(size_t) context.below ((int) parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (context.uniform());
                parameter->endChangeGesture();
                ++changes;
            }
            pumpMessages (1);
        }
        audio.stop();
        requireCleanAudio (audio);
        require (audio.blocks() == smallBlocks, "the audio thread processed only " + std::to_string (audio.blocks()) + " of "
                                                    + std::to_string (smallBlocks) + " blocks");
    }
    context.note (std::to_string (changes) + " changes from the message thread during " + std::to_string (smallBlocks)
                  + " blocks of " + std::to_string (smallBlockSize) + " samples");
}

} // namespace Quill::Validate::Checks
