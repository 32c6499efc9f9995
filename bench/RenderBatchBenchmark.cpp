// ferrovox-render on a folder's worth of stems: 16 stereo files of 30 s at 48 kHz rendered with
// --output-dir, on one thread and on two. Wall-clock time of the whole program, as a user waits
// for it; the ratio of the two is the batch's speed-up on this machine.

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace
{
constexpr int fileCount = 16;
constexpr double fileSeconds = 30.0;
constexpr double sampleRate = 48000.0;
constexpr int channels = 2;

// A tone under noise bursts, loud enough to keep the compressor working.
juce::AudioBuffer<float> stem (unsigned seed)
{
    const int length = (int) (fileSeconds * sampleRate);
    juce::AudioBuffer<float> audio (channels, length);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    for (int i = 0; i < length; ++i)
    {
        const float burst = (i / 12000) % 2 == 0 ? 1.0f : 0.2f;
        const float tone = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (110.0 + seed) * i / sampleRate);
        for (int ch = 0; ch < channels; ++ch)
            audio.setSample (ch, i, burst * (tone + noise (random)));
    }
    return audio;
}

struct Stems
{
    Stems()
    {
        folder.createDirectory();
        juce::WavAudioFormat wav;
        for (int f = 0; f < fileCount; ++f)
        {
            const auto file = folder.getChildFile ("stem" + juce::String (f) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, channels, 24, {}, 0));
            const auto audio = stem ((unsigned) f + 1);
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            inputs += " " + file.getFullPathName().quoted().toStdString();
        }
    }
    ~Stems() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render-batch-bench", "");
    std::string inputs;
};

void BatchRender (benchmark::State& state)
{
    static const Stems stems;
    const auto jobs = std::to_string (state.range (0));
    const auto output = stems.folder.getChildFile ("out").getFullPathName().quoted().toStdString();
    const std::string command = std::string (FERROVOX_RENDER_BINARY) + " --quiet --jobs " + jobs + " --output-dir "
                                + output + stems.inputs;
    for (auto _ : state)
        if (std::system (command.c_str()) != 0)
            state.SkipWithError ("ferrovox-render failed");

    state.counters["audio_seconds_per_second"] = benchmark::Counter (fileCount * fileSeconds * (double) state.iterations(),
                                                                     benchmark::Counter::kIsRate);
}

BENCHMARK (BatchRender)->ArgName ("jobs")->Arg (1)->Arg (2)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1)->Repetitions (3);
} // namespace

BENCHMARK_MAIN();
