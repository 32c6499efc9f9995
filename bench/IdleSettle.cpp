// How long each factory program takes, once two seconds of music stop, until silence takes the
// idle path, until the loop's small self-feeding recurrences rest too, and until every part
// rests, at 48 kHz with flush-to-zero as the plug-in runs. Prints a Markdown table.
//   idle_settle [rate] [longest silence in seconds]

#include "product/Dsp.h"
#include "shared/dsp/DenormalMode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
// Plays two seconds of Gaussian noise through an engine set to each factory program, then feeds
// silent blocks and records, in seconds of audio, when the engine first reports idle and when its
// moving-parts mask first reads zero while idle. settle makes one such run per program, and main
// prints one Markdown row for each. printSeconds writes "over N s" for a time never reached, and
// printParts names the bits still set after the last block. The flush-to-zero mode lives for all
// of main.
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr double musicSeconds = 2.0;

// A time of -1 means it was not reached within the longest silence; moving is the mask after the
// last processed block.
struct Times
{
    double idle = -1.0;
    double rest = -1.0;
    int moving = 0;
};

Times settle (const Quill::FactoryProgram& program, double rate, double longest)
{
    Quill::FerrovoxDsp dsp;
    dsp.prepareToPlay (rate, blockSize, numChannels, numChannels);
    for (int i = 0; i < program.numSettings; ++i)
        dsp.parameterChanged (Quill::indexOf (program.settings[(std::size_t) i].control), program.settings[(std::size_t) i].value);

    std::vector<std::vector<double>> channels (numChannels, std::vector<double> (blockSize));
    double* pointers[numChannels] = { channels[0].data(), channels[1].data() };
    std::mt19937 rng (1);
    std::normal_distribution<double> noise (0.0, 0.25);
    // Counts whole blocks only: 2 s at 48 kHz is 96000 samples, 187 blocks of 512.
    const auto blocksIn = [rate] (double seconds) { return (long long) (seconds * rate) / blockSize; };
    for (long long b = 0; b < blocksIn (musicSeconds); ++b)
    {
        for (auto& ch : channels)
            for (auto& s : ch)
                s = noise (rng);
        dsp.processDouble (blockSize, pointers, pointers);
    }

    Times times;
    // b starts at 1, so each time is the end of block b (0.0107 s for the first at 48 kHz). The
    // loop stops once rest is found, leaving moving at 0.
    for (long long b = 1; b <= blocksIn (longest) && times.rest < 0.0; ++b)
    {
        // Processing is in place, so the buffer must be zeroed again before every block.
        for (auto& ch : channels)
            std::fill (ch.begin(), ch.end(), 0.0);
        dsp.processDouble (blockSize, pointers, pointers);
        const double seconds = (double) (b * blockSize) / rate;
        if (times.idle < 0.0 && dsp.isIdle())
            times.idle = seconds;
        if (times.rest < 0.0 && dsp.isIdle() && dsp.idleMovingParts() == 0)
            times.rest = seconds;
        times.moving = dsp.idleMovingParts();
    }
    return times;
}

void printParts (int moving)
{
    using D = Quill::IdlePath;
    // Names are printed in this table's order, comma-separated.
    const struct
    {
        int bit;
        const char* name;
    } parts[] = { { D::inputStagePart, "input stage" }, { D::interstagePart, "interstage" }, { D::voltagePart, "control voltage" }, { D::sideChainLowPassPart, "side-chain low-pass" }, { D::outputStagePart, "output stage" }, { D::needlePart, "needle" } };
    const char* separator = " ";
    for (const auto& part : parts)
        if ((moving & part.bit) != 0)
        {
            std::printf ("%s%s", separator, part.name);
            separator = ", ";
        }
    std::printf (" |");
}

void printSeconds (double seconds, double longest)
{
    if (seconds < 0.0)
        std::printf (" over %.0f s |", longest);
    else
        std::printf (" %.1f s |", seconds);
}
} // namespace

int main (int argc, char** argv)
{
    // Without arguments: 48 kHz and at most 1200 s of silence.
    const double rate = argc > 1 ? std::atof (argv[1]) : 48000.0;
    const double longest = argc > 2 ? std::atof (argv[2]) : 1200.0;
    const Quill::DSP::DenormalMode flushToZero (true);

    std::printf ("| program | idle path from | every part at rest from | still moving at the end |\n| --- | --- | --- | --- |\n");
    for (const auto& program : Quill::factoryPrograms)
    {
        const Times t = settle (program, rate, longest);
        std::printf ("| %s |", program.name);
        printSeconds (t.idle, longest);
        printSeconds (t.rest, longest);
        printParts (t.moving);
        std::printf ("\n");
        std::fflush (stdout);
    }
    return 0;
}
