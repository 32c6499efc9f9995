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
struct PerBlock
{
    std::vector<int> allocations; // allocations and releases
    std::vector<int> locks;
};

template <typename Sample>
PerBlock tallyPerBlock (Format format, bool bypassed)
{
    PerBlock counts;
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
        counts.allocations.push_back (tally.allocations + tally.releases);
        counts.locks.push_back (tally.locks);
    }
    return counts;
}

template <typename Sample>
std::vector<int> countPerBlock (Format format, bool bypassed)
{
    return tallyPerBlock<Sample> (format, bypassed).allocations;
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

// Through our CLAP hosting and the CLAP wrapper (clap-juce-extensions, with our entry in front of
// it) the whole chain allocates nothing either: the wrapper hands the processor buffers that
// refer to the host's channels, queues parameter changes in fixed-size queues, and the bypass
// switch runs the processor's own bypass path.
TEST (HostedAllocations, NoneThroughClap)
{
    const std::vector<int> none (measuredBlocks, 0);
    EXPECT_EQ (countPerBlock<float> (Format::clap, false), none) << "float";
    EXPECT_EQ (countPerBlock<double> (Format::clap, false), none) << "double";
    EXPECT_EQ (countPerBlock<float> (Format::clap, true), none) << "bypassed";
}

// Locks taken on the audio thread through the CLAP, counted the same way: all of them the
// framework's parameter-listener locks, none of the host's or the wrapper's own. In the plug-in,
// two for each automated parameter the wrapper hands on (the parameter's listeners and the value
// tree state's adapter) and three for the Gain Reduction meter's per-block gesture (begin, value,
// end); in our host, one more for the meter's value reaching the host's parameter (a read-only
// parameter's value leaves without gestures). Bypassed, the meter stands still. (The first
// measured block sets Mode to its default, which changes nothing: two automated parameters there.)
TEST (HostedLocks, OnlyParameterListenersThroughClap)
{
    constexpr int automated = 3;      // Thresh, Mix, Mode
    constexpr int perParameter = 2;   // parameter listeners, value tree state adapter
    constexpr int meterGesture = 3;   // begin, value, end
    constexpr int hostMeterValue = 1; // its value reaching the host's parameter
    const std::vector<int> processed (measuredBlocks - 1, automated * perParameter + meterGesture + hostMeterValue);
    const std::vector<int> bypassed (measuredBlocks - 1, automated * perParameter);

    const auto skipFirst = [] (std::vector<int> counts) {
        if (! counts.empty())
            counts.erase (counts.begin());
        return counts;
    };
    EXPECT_EQ (skipFirst (tallyPerBlock<float> (Format::clap, false).locks), processed) << "float";
    EXPECT_EQ (skipFirst (tallyPerBlock<double> (Format::clap, false).locks), processed) << "double";
    EXPECT_EQ (skipFirst (tallyPerBlock<float> (Format::clap, true).locks), bypassed) << "bypassed";
}

} // namespace
