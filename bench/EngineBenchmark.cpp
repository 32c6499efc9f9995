// Engine cost on stereo 512-sample blocks: real-time factor (audio seconds per CPU second) and
// nanoseconds per sample per channel, float and double, at the common rates.

#include "product/Dsp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;

template <typename Sample>
void processEngine (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    Quill::FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, blockSize, numChannels, numChannels);
    // Compression happening: the side-chain path is busy, as in use.
    dsp.parameterChanged (Quill::FerrovoxDsp::thresholdParameter, 0.2f);

    // A few seconds of programme-like signal, looped.
    const size_t length = (size_t) rate * 2;
    std::vector<std::vector<Sample>> signal (numChannels, std::vector<Sample> (length));
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> noise (-0.05, 0.05);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        const double envelope = std::fmod (t, 0.5) < 0.25 ? 0.7 : 0.1;
        signal[0][i] = (Sample) (envelope * std::sin (2.0 * M_PI * 110.0 * t) + noise (rng));
        signal[1][i] = (Sample) (envelope * std::sin (2.0 * M_PI * 165.0 * t) + noise (rng));
    }

    std::vector<std::vector<Sample>> block (numChannels, std::vector<Sample> (blockSize));
    Sample* pointers[numChannels] = { block[0].data(), block[1].data() };
    size_t position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (signal[(size_t) ch].begin() + (long) position, signal[(size_t) ch].begin() + (long) (position + blockSize), block[(size_t) ch].begin());
        position += blockSize;

        if constexpr (std::is_same_v<Sample, float>)
            dsp.processFloat (blockSize, pointers, pointers);
        else
            dsp.processDouble (blockSize, pointers, pointers);
        benchmark::DoNotOptimize (block[0][0]);
    }

    const double samples = (double) state.iterations() * blockSize;
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample_ch"] = benchmark::Counter (samples * numChannels * 1.0e-9,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void rates (benchmark::internal::Benchmark* b)
{
    for (const int rate : { 44100, 48000, 96000, 192000 })
        b->Arg (rate);
    b->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK_TEMPLATE (processEngine, double)->Apply (rates);
BENCHMARK_TEMPLATE (processEngine, float)->Apply (rates);

BENCHMARK_MAIN();
