// Engine cost on stereo 512-sample blocks: real-time factor (audio seconds per CPU second) and
// nanoseconds per sample per channel, float and double, at the common rates; and what an idle
// plug-in costs once the music stops, with and without flushing denormals.

#include "product/Dsp.h"
#include "shared/dsp/DenormalMode.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Quill::DSP::DenormalMode;

constexpr int blockSize = 512;
constexpr int numChannels = 2;

template <typename Sample>
struct Block
{
    std::vector<std::vector<Sample>> channels { numChannels, std::vector<Sample> (blockSize) };
    Sample* pointers[numChannels] = { channels[0].data(), channels[1].data() };

    void silence()
    {
        for (auto& channel : channels)
            std::fill (channel.begin(), channel.end(), Sample (0));
    }

    void process (Quill::FerrovoxDsp& dsp)
    {
        if constexpr (std::is_same_v<Sample, float>)
            dsp.processFloat (blockSize, pointers, pointers);
        else
            dsp.processDouble (blockSize, pointers, pointers);
        benchmark::DoNotOptimize (channels[0][0]);
    }
};

// A few seconds of programme-like signal, looped: loud and quiet passages of two tones and noise.
template <typename Sample>
class Programme
{
public:
    explicit Programme (double rate)
        : length ((size_t) rate * 2),
          signal (numChannels, std::vector<Sample> (length))
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<double> noise (-0.05, 0.05);
        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            const double envelope = std::fmod (t, 0.5) < 0.25 ? 0.7 : 0.1;
            signal[0][i] = (Sample) (envelope * std::sin (2.0 * M_PI * 110.0 * t) + noise (rng));
            signal[1][i] = (Sample) (envelope * std::sin (2.0 * M_PI * 165.0 * t) + noise (rng));
        }
    }

    void next (Block<Sample>& block)
    {
        if (position + blockSize > length)
            position = 0;
        for (size_t ch = 0; ch < numChannels; ++ch)
            std::copy (signal[ch].begin() + (long) position, signal[ch].begin() + (long) (position + blockSize), block.channels[ch].begin());
        position += blockSize;
    }

private:
    const size_t length;
    std::vector<std::vector<Sample>> signal;
    size_t position = 0;
};

void setCostCounters (benchmark::State& state, double rate)
{
    const double samples = (double) state.iterations() * blockSize;
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample_ch"] = benchmark::Counter (samples * numChannels * 1.0e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void prepareCompressing (Quill::FerrovoxDsp& dsp, double rate)
{
    dsp.prepareToPlay (rate, blockSize, numChannels, numChannels);
    // Compression happening: the side-chain path is busy, as in use.
    dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.2f);
}

// Heap an engine holds once prepared, the object itself included (glibc's count of bytes in use).
size_t preparedEngineBytes (double rate)
{
    const size_t before = mallinfo2().uordblks;
    auto dsp = std::make_unique<Quill::FerrovoxDsp>();
    prepareCompressing (*dsp, rate);
    return mallinfo2().uordblks - before;
}

template <typename Sample>
void playProgramme (benchmark::State& state, double rate)
{
    state.counters["engine_bytes"] = (double) preparedEngineBytes (rate);
    Quill::FerrovoxDsp dsp;
    prepareCompressing (dsp, rate);
    Programme<Sample> programme (rate);
    Block<Sample> block;
    for (auto _ : state)
    {
        programme.next (block);
        block.process (dsp);
    }
    setCostCounters (state, rate);
}

template <typename Sample>
void processEngine (benchmark::State& state)
{
    playProgramme<Sample> (state, (double) state.range (0));
}

void rates (benchmark::internal::Benchmark* b)
{
    for (const int rate : { 44100, 48000, 96000, 192000 })
        b->Arg (rate);
    b->Unit (benchmark::kMicrosecond);
}

constexpr double idleRate = 48000.0;
// Enough blocks to time reliably, few enough that the long-idle case stays in its state.
constexpr int idleBlocksTimed = 1000;

// Blocks while the music plays, to set the idle figures against.
template <bool flushToZero>
void signalBlocks (benchmark::State& state)
{
    const DenormalMode mode (flushToZero);
    playProgramme<double> (state, idleRate);
}

// Silent blocks, the argument's seconds after two seconds of loud music stopped: early on the
// filters and the feedback loop are still decaying through normal numbers, then the idle path
// computes only what still moves; after minutes in double precision the states reach the
// denormal range, where, without flushing, they can stay for good.
template <bool flushToZero>
void silentBlocksAfterMusic (benchmark::State& state)
{
    const DenormalMode mode (flushToZero);
    const double rate = (double) state.range (1);
    Quill::FerrovoxDsp dsp;
    prepareCompressing (dsp, rate);
    Programme<double> programme (rate);
    Block<double> block;
    const auto blocksIn = [rate] (double seconds) { return (int) (seconds * rate) / blockSize; };

    for (int i = 0; i < blocksIn (2.0); ++i)
    {
        programme.next (block);
        block.process (dsp);
    }
    // Processing is in place: every block starts silent again.
    const auto silentBlock = [&] {
        block.silence();
        block.process (dsp);
    };
    for (int i = 0; i < blocksIn ((double) state.range (0)); ++i)
        silentBlock();

    for (auto _ : state)
        silentBlock();
    setCostCounters (state, rate);
    // Which parts the idle path still computes at the end (the engine's IdlePart bits), -1 off it.
    state.counters["idle_parts"] = dsp.isIdle() ? dsp.idleMovingParts() : -1;
}

void idleCost (benchmark::internal::Benchmark* b)
{
    b->Iterations (idleBlocksTimed)->Unit (benchmark::kMicrosecond);
}

// At 48 kHz from one second to ten minutes of silence.
void afterSeconds (benchmark::internal::Benchmark* b)
{
    idleCost (b);
    b->ArgNames ({ "silent_for_s", "rate" });
    for (const int seconds : { 1, 10, 60, 150, 600 })
        b->Args ({ seconds, (int) idleRate });
}

// At the other rates, once the loop has settled (150 s).
void settledAtOtherRates (benchmark::internal::Benchmark* b)
{
    idleCost (b);
    b->ArgNames ({ "silent_for_s", "rate" });
    for (const int rate : { 44100, 96000, 192000 })
        b->Args ({ 150, rate });
}

// At every rate, twenty minutes on: the saturation stages' slow level (a 1.3 s leak from full
// scale) has reached the flush by then, and what still moves is the loop's side-chain low-pass
// and the needle.
void longAfterAtEveryRate (benchmark::internal::Benchmark* b)
{
    idleCost (b);
    b->ArgNames ({ "silent_for_s", "rate" });
    for (const int rate : { 44100, 48000, 96000, 192000 })
        b->Args ({ 1200, rate });
}

// A host runs its track list on one thread, each instance's block after the other's. Every
// instance plays the programme, or one in eight does and the rest have been silent for a minute
// and a half, long enough for the idle path at this setting (it takes it between 10 and 60 s
// after the music); the counters are the time per instance and block, to set against single
// instances (one playing, one silent: the runs with one instance), and how many instances are
// on the idle path.
constexpr int silentSeconds = 90;

template <bool allPlaying>
void instancesInTurn (benchmark::State& state)
{
    const DenormalMode mode (true);
    const int count = (int) state.range (0);
    std::vector<std::unique_ptr<Quill::FerrovoxDsp>> engines;
    std::vector<Block<double>> blocks ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        engines.push_back (std::make_unique<Quill::FerrovoxDsp>());
        prepareCompressing (*engines.back(), idleRate);
    }
    Programme<double> programme (idleRate);
    Block<double> music;
    // The last of every eight plays, so that a single instance of the mixed runs is a silent one.
    const auto playsMusic = [] (int i) { return allPlaying || i % 8 == 7; };
    const auto runAll = [&] (bool everyonePlays) {
        programme.next (music);
        for (int i = 0; i < count; ++i)
        {
            auto& block = blocks[(size_t) i];
            if (everyonePlays || playsMusic (i))
                block.channels = music.channels;
            else
                block.silence();
            block.process (*engines[(size_t) i]);
        }
    };
    const int blocksPerSecond = (int) idleRate / blockSize;
    for (int b = 0; b < 2 * blocksPerSecond; ++b)
        runAll (true);
    for (int b = 0; b < silentSeconds * blocksPerSecond; ++b)
        runAll (false);

    for (auto _ : state)
        runAll (false);
    state.counters["idle_instances"] = (double) std::count_if (engines.begin(), engines.end(), [] (const auto& e) { return e->isIdle(); });
    state.counters["per_instance"] = benchmark::Counter ((double) count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Every count times the same blocks of the programme, whose cost varies along it.
constexpr int instanceBlocksTimed = 400;

void instanceCounts (benchmark::internal::Benchmark* b)
{
    b->ArgName ("instances")->Unit (benchmark::kMicrosecond)->Iterations (instanceBlocksTimed);
    for (const int count : { 1, 8, 32, 128 })
        b->Arg (count);
}
} // namespace

BENCHMARK_TEMPLATE (processEngine, double)->Apply (rates);
BENCHMARK_TEMPLATE (processEngine, float)->Apply (rates);

// Idle cost at 48 kHz, stereo, 512 samples, double: flushing as the plug-in does, then without.
BENCHMARK_TEMPLATE (signalBlocks, true)->Apply (idleCost);
BENCHMARK_TEMPLATE (silentBlocksAfterMusic, true)->Apply (afterSeconds);
BENCHMARK_TEMPLATE (silentBlocksAfterMusic, true)->Apply (settledAtOtherRates);
BENCHMARK_TEMPLATE (silentBlocksAfterMusic, true)->Apply (longAfterAtEveryRate);
BENCHMARK_TEMPLATE (signalBlocks, false)->Apply (idleCost);
BENCHMARK_TEMPLATE (silentBlocksAfterMusic, false)->Apply (afterSeconds);

// Many instances in one session, at 48 kHz with flush-to-zero.
BENCHMARK_TEMPLATE (instancesInTurn, true)->Apply (instanceCounts);
BENCHMARK_TEMPLATE (instancesInTurn, false)->Apply (instanceCounts);

BENCHMARK_MAIN();
