// Heap allocation on the processing thread inside processBlock.

#include "AllocationCounter.h"
#include "Audio.h"
#include "Checks.h"

namespace Quill::Validate::Checks
{

namespace
{
constexpr double rate = 48000.0;
// Warm-up blocks are processed and counted, but their counts are dropped, which leaves first-block
// set-up out of the ranges.
constexpr int warmUpBlocks = 4;
constexpr int measuredBlocks = 32;

struct Scenario
{
    const char* name;
    int blockSize;
    bool doublePrecision;
    bool bypassed;
    Signal signal;
};

// Every scenario runs on the same instance, prepared again each time; the double-precision row is
// skipped for a plug-in without double-precision processing.
const Scenario scenarios[] = {
    { "noise, automated, single precision", 512, false, false, Signal::noise },
    { "silence, automated, single precision", 512, false, false, Signal::silence },
    { "noise, automated, double precision", 512, true, false, Signal::noise },
    { "noise, automated, 64-sample blocks", 64, false, false, Signal::noise },
    { "full-scale sine, automated, 4096-sample blocks", 4096, false, false, Signal::fullScaleSine },
    { "noise, bypassed", 512, false, true, Signal::noise },
};

struct Range
{
    // Starts at the largest int so the first add sets lowest; measure always adds 32 values before
    // text is read.
    int lowest = std::numeric_limits<int>::max();
    int highest = 0;

    void add (int n) { lowest = juce::jmin (lowest, n), highest = juce::jmax (highest, n); }
    std::string text() const { return lowest == highest ? std::to_string (lowest) : std::to_string (lowest) + " to " + std::to_string (highest); }
};

// JUCE 7.0.5's VST3 plug-in wrapper copies the channel mapping of each input bus (and with it a
// small vector) in every block before it calls the processor: one allocation per input bus. Its
// LV2 wrapper and the framework's hosting side allocate nothing per block.
int wrapperAllocationsPerBlock (const PluginHost& host, const juce::AudioProcessor& plugin)
{
    return host.getFormat() == Format::vst3 ? plugin.getBusCount (true) : 0;
}

template <typename Sample>
void measure (juce::AudioPluginInstance& plugin, const Scenario& scenario, std::mt19937& rng, Range& allocations, Range& releases)
{
    prepare (plugin, rate, scenario.blockSize, scenario.doublePrecision);
    setBypassed (plugin, scenario.bypassed);
    const auto parameters = automatableParameters (plugin);
    juce::AudioBuffer<Sample> buffer (bufferChannels (plugin), scenario.blockSize);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);

    // Two parameters per block get random values, rotating through the list: with five parameters,
    // block 3 sets indices 6 % 5 = 1 and 7 % 5 = 2.
    for (int block = 0; block < warmUpBlocks + measuredBlocks; ++block)
    {
        // Automation and input are prepared outside the counted call.
        for (int k = 0; k < 2 && ! parameters.empty(); ++k)
            parameters[(size_t) (block * 2 + k) % parameters.size()]->setValue (value (rng));
        // The block's start sample is passed along, so block 3 of 512 samples starts at 1536.
        fillInput (plugin, buffer, scenario.signal, (juce::int64) block * scenario.blockSize, rate, rng);

        AllocationCounter::start();
        process (plugin, buffer);
        const auto counts = AllocationCounter::stop();
        if (block >= warmUpBlocks)
        {
            allocations.add (counts.allocations);
            releases.add (counts.releases);
        }
    }
    // Left unbypassed and released, so the next scenario starts again from prepare.
    setBypassed (plugin, false);
    plugin.releaseResources();
}
} // namespace

void allocations (CheckContext& context)
{
    if (! AllocationCounter::isAvailable())
        throw CheckSkipped (AllocationCounter::whyUnavailable());

    auto plugin = context.create();
    const int wrapper = wrapperAllocationsPerBlock (context.host, *plugin);
    // An explicit option replaces the wrapper's own per-block allowance, even when it is lower.
    const int allowed = context.options.allowedAllocationsPerBlock.value_or (wrapper);
    const std::string hosting = context.host.getFormat() == Format::clap ? "our CLAP hosting"
                                                                         : "the framework's " + std::string (context.host.getFormatName()) + " hosting";
    context.note ("counted: every allocator call on the thread that runs processBlock, during the call, through "
                  + hosting + ", the plug-in's wrapper and the plug-in; allowed per block: "
                  + std::to_string (allowed)
                  + (context.options.allowedAllocationsPerBlock ? " (--allowed-allocations-per-block)" : " (the wrapper's own)"));

    std::string failure;
    for (const auto& scenario : scenarios)
    {
        if (scenario.doublePrecision && ! plugin->supportsDoublePrecisionProcessing())
            continue;
        Range allocations, releases;
        if (scenario.doublePrecision)
            measure<double> (*plugin, scenario, context.rng, allocations, releases);
        else
            measure<float> (*plugin, scenario, context.rng, allocations, releases);
        context.note (std::string (scenario.name) + ": " + allocations.text() + " allocations, " + releases.text()
                      + " releases per block");
        // Only the first scenario over the limit is reported, though every scenario still runs and
        // is noted; allocations and releases each face the same limit.
        if (failure.empty() && (allocations.highest > allowed || releases.highest > allowed))
            failure = std::to_string (juce::jmax (allocations.highest, releases.highest)) + " allocator calls in a block ("
                      + scenario.name + "), " + std::to_string (allowed) + " allowed";
    }
    require (failure.empty(), failure);
}

} // namespace Quill::Validate::Checks
