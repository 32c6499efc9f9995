// Memory allocated or released while a hosted plug-in processes audio: the whole chain a DAW runs
// on its audio thread (the framework's host side, the format wrapper, the processor, the engine),
// counted by the real-time probe, whose allocator replaces the C library's for this one program.
// TRAP_ON_ALLOCATION=1 stops at each counted call under a debugger.

#include "HostTestSupport.h"
#include "Probe.h"

#include <type_traits>
#include <vector>

using namespace Quill::HostTest;

namespace
{

constexpr int measuredBlocks = 50;

// Allocations and releases in each of 50 blocks, with automation between the blocks.
template <typename Sample>
std::vector<int> countPerBlock (Format format, bool bypassed)
{
    std::vector<int> counts;
    const auto plugin = loadPlugin (format);
    if (plugin == nullptr)
        return counts;
    plugin->setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                   : juce::AudioProcessor::singlePrecision);
    plugin->prepareToPlay (sampleRate, blockSize);
    pumpMessages();

    auto buffer = makeBuffer<Sample> (*plugin, blockSize);
    juce::MidiBuffer midi;
    const auto process = [&] {
        if (bypassed)
            plugin->processBlockBypassed (buffer, midi);
        else
            plugin->processBlock (buffer, midi);
    };

    // The first blocks may settle whatever the host and the wrapper set up lazily.
    for (int i = 0; i < 4; ++i)
        process();

    for (int block = 0; block < measuredBlocks; ++block)
    {
        setParameter (*plugin, "Thresh", (float) (block % 10) / 10.0f);
        setParameter (*plugin, "Mix", (float) (block % 7) / 7.0f);
        setParameter (*plugin, "Mode", (float) (block % 2));
        fillNoise (buffer, 2, block);

        const auto tally = Quill::Realtime::measure (process);
        counts.push_back (tally.allocations + tally.releases);
    }
    return counts;
}

// Through the LV2 wrapper the whole chain allocates nothing.
TEST (HostedAllocations, NoneThroughLv2)
{
    for (const bool bypassed : { false, true })
        EXPECT_EQ (countPerBlock<float> (Format::lv2, bypassed), std::vector<int> (measuredBlocks, 0))
            << (bypassed ? "bypassed" : "processed");
}

// The framework's VST3 wrapper (7.0.5) copies a channel map per input bus in every block, which
// allocates and releases: 4 calls a block with our two input buses, whatever the automation.
// (Releases of a null pointer do nothing and are not counted.) Anything beyond that steady cost
// would come from our side of the wrapper.
TEST (HostedAllocations, OnlyTheWrappersSteadyCostThroughVst3)
{
    constexpr int wrapperCost = 4;
    const std::vector<int> steady (measuredBlocks, wrapperCost);
    EXPECT_EQ (countPerBlock<float> (Format::vst3, false), steady) << "float";
    EXPECT_EQ (countPerBlock<double> (Format::vst3, false), steady) << "double";
    EXPECT_EQ (countPerBlock<float> (Format::vst3, true), steady) << "bypassed";
}

} // namespace
