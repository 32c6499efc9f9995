// An hour of audio through the engine, offline, with every control automated at random from a
// fixed seed: the output stays finite and bounded, the control voltage bounded, and the heap does
// not grow. FERROVOX_SOAK_SECONDS shortens or lengthens the run.

#include "product/Dsp.h"
#include "tests/engine/EngineProbe.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using Quill::FerrovoxDsp;

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;
// The dry path carries the input (at most full scale). The wet path's ceiling: the stage output
// spans at most +-148.5 (the 6CG7 table's ends), the decimator's taps sum to at most 1.89 in
// magnitude, the output stage's high-pass can double that, then 0.023 of output scale and +24 dB
// of make-up: about 205.
constexpr double outputBound = 256.0;
// The voltage settles where attack * (r1 - r2) = release * v; |r1 - r2| is at most 512 and the
// attack coefficient at most about 251 times the release one (10 ms attack, 2.5 s release).
constexpr double controlVoltageBound = 512.0 * 252.0;

double soakSeconds()
{
    const char* text = std::getenv ("FERROVOX_SOAK_SECONDS");
    return text != nullptr ? std::max (1.0, std::atof (text)) : 3600.0;
}

// Programme of random segments: silence, noise, tones, clicks, DC and squares at random levels.
class Programme
{
public:
    Programme (double rate, unsigned seed) : sampleRate (rate), rng (seed) {}

    // The next sample of both channels (the right one a quarter period behind).
    void next (double& left, double& right)
    {
        if (remaining-- <= 0)
            startSegment();
        ++position;
        // A rotating phasor: a tone per sample without a sine call.
        const double c = cosine * rotationCos - sine * rotationSin;
        sine = sine * rotationCos + cosine * rotationSin;
        cosine = c;
        switch (kind)
        {
            case 0: left = right = 0.0; break;
            case 1:
                left = level * noise (rng);
                right = level * noise (rng);
                break;
            case 2:
                left = level * sine;
                right = level * cosine;
                break;
            case 3: left = right = position % clickSpacing == 0 ? level : 0.0; break;
            case 4: left = right = level; break;
            default:
                left = sine >= 0.0 ? level : -level;
                right = cosine >= 0.0 ? level : -level;
                break;
        }
    }

private:
    void startSegment()
    {
        kind = std::uniform_int_distribution<int> (0, 5) (rng);
        level = std::uniform_real_distribution<double> (-1.0, 1.0) (rng);
        frequency = std::exp (std::uniform_real_distribution<double> (std::log (20.0), std::log (20000.0)) (rng));
        clickSpacing = std::uniform_int_distribution<long> (1, 10000) (rng);
        remaining = (long) (std::uniform_real_distribution<double> (0.05, 3.0) (rng) * sampleRate);
        rotationCos = std::cos (2.0 * M_PI * frequency / sampleRate);
        rotationSin = std::sin (2.0 * M_PI * frequency / sampleRate);
        sine = 0.0;
        cosine = 1.0;
    }

    double sampleRate;
    std::mt19937 rng;
    std::uniform_real_distribution<double> noise { -1.0, 1.0 };
    int kind = 0;
    double level = 0.0;
    double frequency = 100.0;
    long clickSpacing = 1;
    long remaining = 0;
    long position = 0;
    double sine = 0.0, cosine = 1.0, rotationCos = 1.0, rotationSin = 0.0;
};

// Moves one to three controls of the whole table to random values, as a host's automation
// would: a choice to one of its choices, anything else anywhere in 0 to 1.
void automate (FerrovoxDsp& dsp, std::mt19937& rng)
{
    const int changes = std::uniform_int_distribution<int> (0, 3) (rng);
    for (int i = 0; i < changes; ++i)
    {
        const auto& info = Quill::controlTable[(size_t) std::uniform_int_distribution<int> (0, Quill::numControls - 1) (rng)];
        float value = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
        // Power off mutes the signal path: kept rare, so that the hour is mostly heard.
        if (info.control == Quill::Control::power)
            value = std::uniform_int_distribution<int> (0, 9) (rng) == 0 ? 0.0f : 1.0f;
        else if (info.kind == Quill::ControlKind::choice)
            value = (float) std::uniform_int_distribution<int> (0, info.numChoices - 1) (rng);
        dsp.parameterChanged (Quill::indexOf (info.control), value);
    }
}

class Soak : public ::testing::TestWithParam<double>
{
};
} // namespace

TEST_P (Soak, AnHourOfAutomatedAudioStaysFiniteAndBounded)
{
    const double rate = GetParam();
    FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, blockSize, numChannels, numChannels);
    Programme programme (rate, 20261213u);
    std::mt19937 automation (7u);

    std::vector<std::vector<double>> block (numChannels, std::vector<double> (blockSize));
    double* pointers[numChannels] = { block[0].data(), block[1].data() };

    const long blocks = (long) (soakSeconds() * rate / blockSize);
    const size_t heapBefore = mallinfo2().uordblks;
    double outputPeak = 0.0;
    double voltagePeak = 0.0;

    for (long b = 0; b < blocks; ++b)
    {
        automate (dsp, automation);
        for (size_t i = 0; i < blockSize; ++i)
            programme.next (block[0][i], block[1][i]);

        dsp.processDouble (blockSize, pointers, pointers);

        for (const auto& channel : block)
            for (const double y : channel)
            {
                ASSERT_TRUE (std::isfinite (y)) << "block " << b;
                outputPeak = std::max (outputPeak, std::abs (y));
            }
        for (int ch = 0; ch < numChannels; ++ch)
            voltagePeak = std::max (voltagePeak, std::abs (Quill::FerrovoxDspProbe::controlVoltage (dsp, ch)));
        ASSERT_LE (outputPeak, outputBound) << "block " << b;
        ASSERT_LE (voltagePeak, controlVoltageBound) << "block " << b;
        ASSERT_TRUE (std::isfinite (dsp.getMeterValue (0)));
    }

    EXPECT_EQ (mallinfo2().uordblks, heapBefore) << "the heap grew while processing";
    RecordProperty ("seconds", std::to_string (blocks * blockSize / rate));
    std::printf ("%.0f s of audio at %.0f Hz: output peak %.3f, control voltage peak %.3f\n",
                 (double) blocks * blockSize / rate, rate, outputPeak, voltagePeak);
}

INSTANTIATE_TEST_SUITE_P (Rates, Soak, ::testing::Values (44100.0, 192000.0),
                          [] (const ::testing::TestParamInfo<double>& info) { return std::to_string ((int) info.param); });
