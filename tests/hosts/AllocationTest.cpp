// Memory allocated or released while a hosted plug-in processes audio: the whole chain a DAW runs
// on its audio thread (the framework's host side, the format wrapper, the processor, the engine).
// The counting allocator replaces the C library's for this one program; TRAP_ON_ALLOCATION=1
// stops at each counted call under a debugger.

#include "HostTestSupport.h"

#include <atomic>
#include <type_traits>
#include <vector>
#include <cstdlib>
#include <csignal>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 }; // allocations and releases

const bool trapOnAllocation = std::getenv ("TRAP_ON_ALLOCATION") != nullptr;
void count()
{
    if (counting)
    {
        ++allocations;
        if (trapOnAllocation)
            std::raise (SIGTRAP);
    }
}
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    count();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    count();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    count();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    count();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void free (void* p)
{
    count();
    __libc_free (p);
}
}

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

        allocations = 0;
        counting = true;
        process();
        counting = false;
        counts.push_back (allocations.load());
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

// The framework's VST3 wrapper (7.0.5) copies a channel map per bus in every block, which
// allocates: 7 calls a block with our three buses, whatever the automation. Anything beyond that
// steady cost would come from our side of the wrapper.
TEST (HostedAllocations, OnlyTheWrappersSteadyCostThroughVst3)
{
    constexpr int wrapperCost = 7;
    const std::vector<int> steady (measuredBlocks, wrapperCost);
    EXPECT_EQ (countPerBlock<float> (Format::vst3, false), steady) << "float";
    EXPECT_EQ (countPerBlock<double> (Format::vst3, false), steady) << "double";
    EXPECT_EQ (countPerBlock<float> (Format::vst3, true), steady) << "bypassed";
}

} // namespace
