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
constexpr juce::int64 threadedChanges = 2000;
constexpr juce::int64 smallBlocks = 500;
constexpr int smallBlockSize = 32;
// One change in so many from the message thread is a program change.
constexpr juce::int64 programChangeEvery = 10;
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
    if (parameters.empty())
        throw CheckSkipped ("the plug-in has no parameter a host can automate");

    AudioThread::Settings settings;
    settings.seed = context.options.seed;
    std::atomic<bool> stopping { false };
    std::atomic<juce::int64> changesWhileProcessing { 0 };
    juce::int64 blocks = 0;
    {
        AudioThread audio (*plugin, settings);
        // The second thread sets parameters as a control surface or a host's automation thread
        // would, with and without telling the host, and reads them back.
        std::thread setter ([&, seed = context.rng()] {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            for (size_t i = 0; ! stopping; ++i)
            {
                auto* parameter = parameters[(i * 7) % parameters.size()];
                if (i % 2 == 0)
                    parameter->setValue (value (rng));
                else
                    parameter->setValueNotifyingHost (value (rng));
                (void) parameter->getValue();
                if (audio.blocks() > 0)
                    ++changesWhileProcessing;
                if (i % parameters.size() == 0)
                    std::this_thread::yield();
            }
        });
        // Both threads run until each has done its share at the same time as the other; the
        // message thread meanwhile delivers whatever the host side posts.
        const auto started = std::chrono::steady_clock::now();
        while ((audio.blocks() < threadedBlocks || changesWhileProcessing < threadedChanges)
               && std::chrono::steady_clock::now() - started < longest)
            pumpMessages (2);
        stopping = true;
        setter.join();
        audio.stop();
        blocks = audio.blocks();
        requireCleanAudio (audio);
    }
    require (blocks >= threadedBlocks && changesWhileProcessing >= threadedChanges,
             "in " + std::to_string (longest.count()) + " s only " + std::to_string (blocks) + " blocks and "
                 + std::to_string (changesWhileProcessing.load()) + " changes from the second thread");
    pumpMessages (5);
    context.note (std::to_string (changesWhileProcessing.load()) + " changes from a second thread during "
                  + std::to_string (blocks) + " blocks");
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
    juce::int64 changes = 0, programChanges = 0;
    const int programs = plugin->getNumPrograms();
    {
        AudioThread audio (*plugin, settings);
        const auto started = std::chrono::steady_clock::now();
        while (! audio.isDone() && std::chrono::steady_clock::now() - started < longest)
        {
            // Now and then a program, whose values the plug-in itself sets on this thread and
            // passes on to the host while the audio thread runs.
            if (programs > 1 && changes % programChangeEvery == programChangeEvery - 1)
            {
                plugin->setCurrentProgram (context.below (programs));
                ++programChanges;
            }
            if (! parameters.empty())
            {
                auto* parameter = parameters[(size_t) context.below ((int) parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (context.uniform());
                parameter->endChangeGesture();
            }
            ++changes;
            pumpMessages (1);
        }
        audio.stop();
        requireCleanAudio (audio);
        require (audio.blocks() == smallBlocks, "the audio thread processed only " + std::to_string (audio.blocks()) + " of "
                                                    + std::to_string (smallBlocks) + " blocks");
    }
    context.note (std::to_string (changes) + " changes from the message thread (" + std::to_string (programChanges)
                  + " of them programs) during " + std::to_string (smallBlocks) + " blocks of " + std::to_string (smallBlockSize)
                  + " samples");
}

} // namespace Quill::Validate::Checks
