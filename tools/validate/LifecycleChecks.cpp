// Opening, closing, preparing and resetting.

#include "Audio.h"
#include "Checks.h"

#include <chrono>

namespace Quill::Validate::Checks
{

namespace
{
// prepareRatesAndBlocks pairs each of these 8 rates with each of the 6 block sizes, so one
// instance is prepared 48 times.
constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
// Runs from a single sample and an odd size of 7 up to 8192, so code that assumes large or
// power-of-two blocks is exercised.
constexpr int blockSizes[] = { 1, 7, 64, 512, 4096, 8192 };

// Each cold opening starts a whole new process, so this count bounds the check's run time far more
// than the warm count does.
constexpr int coldOpenings = 3;
constexpr int warmOpenings = 30;
// The closing order { 2, 0, 3, 1 } below indexes this vector directly, so it must name each index
// below this count exactly once.
constexpr int instancesAtOnce = 4;

// Processes noise in blocks of the given sizes and fails on the first bad output sample.
template <typename Sample>
void processSizes (juce::AudioPluginInstance& plugin, const std::vector<int>& sizes, double sampleRate, std::mt19937& rng,
                   const std::string& where)
{
    // Carried across blocks so fillInput sees one continuous signal; sizes { 512, 512 } give
    // positions 0 and then 512.
    juce::int64 position = 0;
    for (const int size : sizes)
    {
        // A fresh buffer for each size, so its length matches the requested size exactly rather
        // than the largest one.
        juce::AudioBuffer<Sample> buffer (bufferChannels (plugin), size);
        fillInput (plugin, buffer, Signal::noise, position, sampleRate, rng);
        process (plugin, buffer);
        if (const auto bad = findBadOutput (plugin, buffer, true))
            throw CheckFailure (*bad + " (" + where + ")");
        position += size;
    }
}

// Prepares at 48 kHz and 512 samples, processes two full blocks of noise and releases, as a
// minimal round of use.
void useOnce (juce::AudioPluginInstance& plugin, std::mt19937& rng, const std::string& where)
{
    prepare (plugin, 48000.0, 512);
    processSizes<float> (plugin, { 512, 512 }, 48000.0, rng, where);
    plugin.releaseResources();
}

// The validator itself, run again in open-once mode.
juce::StringArray openOnceCommand (const CheckContext& context)
{
    // The child gets this executable's path, the mode word, the bundle and, when one was given,
    // the plug-in ID. This is the layout parseCommandLine expects for open-once.
    juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                "open-once", juce::String (context.options.bundle) };
    if (! context.options.pluginId.empty())
        command.add (context.options.pluginId);
    return command;
}
} // namespace

void openCloseCold (CheckContext& context)
{
    double slowest = 0.0;
    for (int i = 0; i < coldOpenings; ++i)
    {
        const auto started = std::chrono::steady_clock::now();
        juce::ChildProcess child;
        require (child.start (openOnceCommand (context)), "cannot start the validator again in open-once mode");
        // Output is captured so that a nonzero exit status can be reported together with what the
        // child printed.
        const auto output = child.readAllProcessOutput();
        require (child.waitForProcessToFinish (60000), "a cold opening did not finish within 60 s");
        const auto status = child.getExitCode();
        // Newlines become " | " so the whole failure stays on the single FAIL line.
        require (status == 0, "cold opening " + std::to_string (i + 1) + " ended with status " + std::to_string (status)
                                  + ": " + output.trim().replace ("\n", " | ").toStdString());
        // Timed from before the child starts until after it exits, so the figure includes process
        // start-up, not only loading the plug-in.
        slowest = juce::jmax (slowest, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }
    context.note (std::to_string (coldOpenings) + " processes each loaded, used and unloaded the plug-in; slowest "
                  + juce::String (slowest, 2).toStdString() + " s");
}

void openCloseWarm (CheckContext& context)
{
    for (int i = 0; i < warmOpenings; ++i)
    {
        // The instance is destroyed at the end of each iteration. Because i % 3 == 0, openings 1,
        // 4, 7 up to 28 are used, which is 10 of the 30.
        auto plugin = context.create();
        // Every third one is used before it closes, the others close untouched.
        if (i % 3 == 0)
            useOnce (*plugin, context.rng, "warm opening " + std::to_string (i + 1));
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> alive;
    for (int i = 0; i < instancesAtOnce; ++i)
    {
        alive.push_back (context.create());
        prepare (*alive.back(), 48000.0, 512);
    }
    // Closed out of order; those left keep processing.
    for (const int index : { 2, 0, 3, 1 })
    {
        // The slot is nulled rather than erased, so the remaining indices in the closing order
        // still point at the same instances.
        alive[(size_t) index].reset();
        // After each closing, every instance still open processes one 512-sample block; after the
        // fourth closing none remain.
        for (auto& plugin : alive)
            if (plugin != nullptr)
                processSizes<float> (*plugin, { 512 }, 48000.0, context.rng, "after closing another instance");
    }
    context.note (std::to_string (warmOpenings) + " openings one after the other, then " + std::to_string (instancesAtOnce)
                  + " at once");
}

void prepareRatesAndBlocks (CheckContext& context)
{
    auto plugin = context.create();
    int preparations = 0;
    for (const double rate : rates)
        for (const int block : blockSizes)
        {
            // Also called before the first preparation, so releasing an instance that was never
            // prepared is exercised too.
            plugin->releaseResources();
            prepare (*plugin, rate, block);
            ++preparations;

            // Full blocks, then shorter ones, then sizes varying at random, never above the prepared size.
            std::vector<int> sizes { block, block, juce::jmax (1, block / 2), 1 };
            std::uniform_int_distribution<int> size (1, block);
            // Only the random sizes count toward total. The loop stops once they reach twice the
            // block, so the last one may overshoot the sum, but no single size exceeds the block.
            for (int total = 0; total < 2 * block;)
                total += sizes.emplace_back (size (context.rng));
            processSizes<float> (*plugin, sizes, rate, context.rng, describeSettings (rate, block));
        }
    plugin->releaseResources();
    context.note (std::to_string (preparations) + " preparations");
}

void resetAndReprepare (CheckContext& context)
{
    constexpr double rate = 48000.0;
    constexpr int firstBlock = 512;
    // Another size: the framework's VST3 host passes on a preparation only when something changed.
    constexpr int secondBlock = 256;
    constexpr int blocks = 16;

    // Seeds its own generator from the options' seed, so both renders receive identical noise at
    // identical positions.
    const auto render = [&] (juce::AudioPluginInstance& plugin, int block) {
        std::mt19937 signal (context.options.seed);
        std::vector<float> record;
        juce::AudioBuffer<float> buffer (bufferChannels (plugin), block);
        for (int b = 0; b < blocks; ++b)
        {
            fillInput (plugin, buffer, Signal::noise, (juce::int64) b * block, rate, signal);
            process (plugin, buffer);
            if (const auto bad = findBadOutput (plugin, buffer, true))
                throw CheckFailure (*bad);
            appendOutput (plugin, buffer, record);
        }
        return record;
    };

    // A host may prepare again without releasing: that starts afresh, as a new instance would.
    auto plugin = context.create();
    prepare (*plugin, rate, firstBlock);
    // This output is discarded; it only puts state into the instance that the second preparation
    // must clear.
    render (*plugin, firstBlock);
    prepare (*plugin, rate, secondBlock);
    const auto again = render (*plugin, secondBlock);
    auto fresh = context.create();
    prepare (*fresh, rate, secondBlock);
    const auto expected = render (*fresh, secondBlock);
    // The require below takes a negative result to mean that no differing sample was found.
    const auto difference = firstDifference (expected, again);
    require (difference < 0, "prepared a second time without release, it renders other output than a fresh instance, "
                             "first at sample "
                                 + std::to_string (difference) + " of " + std::to_string (expected.size()));
    // The comparison instance is closed before the remaining steps, which use only the first
    // instance.
    fresh.reset();

    // Reset in the middle of a run, then release and prepare at another rate and block size.
    processSizes<float> (*plugin, { secondBlock, secondBlock }, rate, context.rng, "before reset");
    plugin->reset();
    processSizes<float> (*plugin, { secondBlock, secondBlock / 2, secondBlock }, rate, context.rng, "after reset");
    plugin->releaseResources();
    // Prepared again only after releasing, with both the rate and the block size changed from the
    // earlier 48 kHz runs.
    prepare (*plugin, 96000.0, 128);
    processSizes<float> (*plugin, { 128, 128, 64 }, 96000.0, context.rng, "after release and preparation at 96000 Hz");
    // Two resets back to back, with no processing between them.
    plugin->reset();
    plugin->reset();
    processSizes<float> (*plugin, { 128 }, 96000.0, context.rng, "after two resets in a row");
    plugin->releaseResources();
}

} // namespace Quill::Validate::Checks
