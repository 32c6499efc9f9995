// The engine's parts on their own: what the idle path asks of them (whether they rest, skipping
// where their state holds one value) must give the bits that running them gives, and their lane
// forms must agree with their single-lane forms. The library's own parts are held to the same in
// shared/tests/ResamplingTest.cpp.

#include "product/DryDelay.h"
#include "product/SaturationStage.h"
#include "product/TubeLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
namespace DSP = Quill::DSP;
using DSP::Vec2;

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

TEST (DryDelay, SkipsOnlyWhatHoldsPositiveZero)
{
    Quill::DryDelay run, skipped;
    run.prepare (2);
    skipped.prepare (2);
    const double silence[2] = { 0.0, 0.0 };
    EXPECT_TRUE (run.rests (silence));
    run.process (1, -0.0);
    EXPECT_FALSE (run.rests (silence)) << "-0 comes out as -0, not as the +0 a skip stands for";

    run.reset();
    for (int n = 0; n < 11; ++n)
        for (int ch = 0; ch < 2; ++ch)
            run.process (ch, 0.0);
    skipped.skip (11);
    for (int n = 0; n < 3 * Quill::DryDelay::length; ++n)
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = n * 0.01 + ch;
            ASSERT_TRUE (sameBits (run.process (ch, x), skipped.process (ch, x)));
        }
}

// A saturation stage's rest check runs the very step processing runs; two lanes in step give
// what each gives alone.
TEST (SaturationStage, RestCheckAndLanesGiveTheBitsOfProcessing)
{
    Quill::SaturationStage single (Quill::SaturationStage::outputRate), pair (Quill::SaturationStage::outputRate);
    single.prepare (48000.0, 192000.0, 2);
    pair.prepare (48000.0, 192000.0, 2);
    std::mt19937 rng (5);
    std::normal_distribution<double> noise (0.0, 0.5);
    for (int n = 0; n < 4000; ++n)
    {
        const double x[2] = { noise (rng), n > 2000 ? 0.0 : noise (rng) };
        double predicted[2];
        const bool rests = single.rests (x, predicted);
        const double y0 = single.process<double> (x[0], 0);
        const double y1 = single.process<double> (x[1], 1);
        const Vec2 y = pair.process<Vec2> (Vec2 { x[0], x[1] }, 0);
        ASSERT_TRUE (sameBits (predicted[0], y0) && sameBits (predicted[1], y1)) << "sample " << n;
        ASSERT_TRUE (sameBits (y[0], y0) && sameBits (y[1], y1)) << "sample " << n;
        ASSERT_FALSE (rests) << "sample " << n;
    }
}

// Capturing what drives the loop's recurrences must not change a bit of the loop.
TEST (TubeLoop, CapturingTheDriveChangesNothing)
{
    constexpr double rate = 192000.0;
    Quill::TubeLoop plain, capturing;
    for (auto* loop : { &plain, &capturing })
    {
        loop->prepare (rate, 1, 2);
        loop->reset();
    }
    const auto slots = [] (const Quill::CoefficientSet& c) { return std::array<double, 5> { c.b0, c.b1, c.a1, c.b2, c.a2 }; };
    const auto highPass = slots (DSP::secondOrderHighPass (200.0, rate, Quill::Circuit::sideChainTwoQ));
    const auto lowPass = slots (DSP::secondOrderLowPass (5000.0, rate, Quill::Circuit::sideChainTwoQ));
    const Quill::TubeLoopControls controls { 4.0, 1.0, 8.0, 0.25, 0.0, highPass.data(), lowPass.data(), 0.01, 0.001 };

    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 1.0);
    Quill::TubeLoop::PhaseRow up {};
    Quill::TubeLoop::State a[2] = { plain.channel (0), plain.channel (1) };
    Quill::TubeLoop::State b[2] = { capturing.channel (0), capturing.channel (1) };
    std::array<Quill::TubeLoopDrive<double>, 2> drives {};
    bool conducted = false;
    for (int n = 0; n < 20000; ++n)
    {
        up[0][0] = noise (rng);
        up[1][0] = noise (rng);
        double outA[2], outB[2];
        const double gainA = plain.runInstant<double, 0> (controls, up, 0, a, outA);
        const double gainB = capturing.runInstant<double, 0> (controls, up, 0, b, outB, drives.data());
        ASSERT_TRUE (sameBits (gainA, gainB) && sameBits (outA[0], outB[0]) && sameBits (outA[1], outB[1])) << "instant " << n;
        ASSERT_EQ (std::memcmp (a, b, sizeof a), 0) << "instant " << n;
        conducted = conducted || drives[0].charge != 0.0;
    }
    EXPECT_TRUE (conducted) << "the rectifiers were meant to conduct";
}

// The loop answers for its own silence: once it rests, its tail run alone gives the state that
// full instants of silence give, bit for bit, and what it says still moves is what those
// instants still change.
TEST (TubeLoop, ItsTailAloneGivesTheBitsOfFullInstantsOfSilence)
{
    constexpr double rate = 96000.0;
    constexpr int factor = 2;
    constexpr int channels = 2;
    Quill::TubeLoop loop;
    loop.prepare (rate, factor, channels);
    loop.reset();
    const auto slots = [] (const Quill::CoefficientSet& c) { return std::array<double, 5> { c.b0, c.b1, c.a1, c.b2, c.a2 }; };
    const auto highPass = slots (DSP::secondOrderHighPass (100.0, rate, Quill::Circuit::sideChainTwoQ));
    const auto lowPass = slots (DSP::secondOrderLowPass (3000.0, rate, Quill::Circuit::sideChainTwoQ));
    const Quill::TubeLoopControls controls { 4.0, 1.0, 8.0, 0.0, 0.0, highPass.data(), lowPass.data(), 0.01, 0.002 };

    double output[channels];
    const auto runInstants = [&] (Quill::TubeLoop& l, const Quill::TubeLoop::PhaseRow& up, int instants) {
        Quill::TubeLoop::Held<double, Quill::anyGroupCount> held (l);
        for (int t = 0; t < instants; ++t)
            l.runInstant<double, Quill::anyGroupCount> (controls, up, 0, held.data(), output);
    };
    std::mt19937 rng (9);
    std::normal_distribution<double> noise (0.0, 1.0);
    Quill::TubeLoop::PhaseRow up {};
    for (int n = 0; n < 20000; ++n)
    {
        up[0][0] = noise (rng);
        up[1][0] = noise (rng);
        runInstants (loop, up, 1);
    }
    ASSERT_NE (loop.channel (0).voltage, 0.0) << "the rectifiers were meant to conduct";

    const Quill::TubeLoop::PhaseRow silence {};
    double gain = 0.0;
    int instants = 0;
    for (; instants < 40 * (int) rate && ! loop.rests (controls, output, gain); instants += 1000)
        runInstants (loop, silence, 1000);
    ASSERT_TRUE (loop.rests (controls, output, gain)) << "no rest within " << instants << " instants of silence";
    const int moving = loop.settle (controls);
    ASSERT_NE (moving, 0) << "the tail was meant to be still moving";

    Quill::TubeLoop full = loop;
    constexpr int samples = 3000;
    ASSERT_EQ (loop.runSilence (controls, samples), samples);
    runInstants (full, silence, samples * factor);
    for (int ch = 0; ch < channels; ++ch)
        ASSERT_EQ (std::memcmp (&loop.channel (ch), &full.channel (ch), sizeof (Quill::TubeLoop::State)), 0) << "channel " << ch;

    // What one more full instant changes, recurrence by recurrence, is what the loop says moves.
    Quill::TubeLoop next = full;
    runInstants (next, silence, 1);
    int changed = 0;
    for (int ch = 0; ch < channels; ++ch)
        Quill::forEachValue ([&changed] (int tail, double after, double before) { changed |= sameBits (after, before) ? 0 : tail; }, next.channel (ch), full.channel (ch));
    EXPECT_EQ (loop.settle (controls), changed);
}

} // namespace
