// The controls' one-pole glide: its coefficient, its steps and its snap.

#include "shared/dsp/ControlSmoother.h"
#include "shared/dsp/Math.h"

#include <gtest/gtest.h>

#include <cmath>

using Smoother = Quill::DSP::ControlSmoother<3>;

// 1 - e^(-1 / (seconds · rate)), e^x as glibc computes it, on every platform.
TEST (ControlSmoother, CoefficientOfATimeConstant)
{
    using Quill::DSP::Math::exp;
    // 0.05 s at 48 kHz is 2400 samples, so the coefficient is 1 - e^(-1/2400). The comparison is
    // exact, which is why the expected values come from the same Math::exp and not from std::exp.
    const struct
    {
        double seconds, rate, coefficient;
    } cases[] = {
        { 0.05, 48000.0, 1.0 - exp (-1.0 / 2400.0) },
        { 0.05, 44100.0, 1.0 - exp (-1.0 / 2205.0) },
        { 0.05, 192000.0, 1.0 - exp (-1.0 / 9600.0) },
        { 1.0, 1.0, 1.0 - exp (-1.0) },
    };
    for (const auto& c : cases)
    {
        Smoother s;
        s.setTimeConstant (c.seconds, c.rate);
        EXPECT_EQ (s.coefficient, c.coefficient) << c.seconds << " s at " << c.rate;
    }
}

// Stepping current into itself 2400 times covers one time constant. Each value moves from 0
// towards its target by 1 - 1/e of the way. std::exp is enough here because this check has a
// tolerance.
TEST (ControlSmoother, AfterOneTimeConstantAStepHasCoveredAllButOneOverE)
{
    Smoother s;
    const double rate = 48000.0;
    s.setTimeConstant (0.05, rate);
    s.targets = { 1.0, -2.0, 0.0 };
    for (int i = 0; i < 2400; ++i)
        s.step (s.current, s.current);
    const double covered = 1.0 - std::exp (-1.0);
    EXPECT_NEAR (s.current[0], covered, 1.0e-9);
    EXPECT_NEAR (s.current[1], -2.0 * covered, 1.0e-9);
    EXPECT_EQ (s.current[2], 0.0) << "a value at its target stays there exactly";
}

// 0.001 s at 48 kHz is 48 samples, so 2000 steps settle within 1e-12. Each value moves
// monotonically and never passes its target, and the value already at its target never changes.
TEST (ControlSmoother, EachValueGlidesOnItsOwnWithoutOvershoot)
{
    Smoother s;
    s.setTimeConstant (0.001, 48000.0);
    s.current = { 0.0, 10.0, -5.0 };
    s.targets = { 1.0, 10.0, 5.0 };
    auto previous = s.current;
    for (int i = 0; i < 2000; ++i)
    {
        Smoother::Frame next {};
        s.step (s.current, next);
        EXPECT_GE (next[0], previous[0]);
        EXPECT_LE (next[0], 1.0);
        EXPECT_EQ (next[1], 10.0);
        EXPECT_GE (next[2], previous[2]);
        EXPECT_LE (next[2], 5.0);
        previous = next;
        s.current = next;
    }
    EXPECT_NEAR (s.current[0], 1.0, 1.0e-12);
    EXPECT_NEAR (s.current[2], 5.0, 1.0e-12);
}

// step writes from + (targets - from) * coefficient into to. With coefficient 0.5, 0 goes to 1.5,
// -0.5 and 0.5. step reads only the frame it is given, so current is untouched.
TEST (ControlSmoother, AStepFromAFrameComputedBeforeLeavesTheCurrentValuesAlone)
{
    Smoother s;
    s.coefficient = 0.5;
    s.current = { 1.0, 1.0, 1.0 };
    s.targets = { 3.0, -1.0, 1.0 };
    const Smoother::Frame from { 0.0, 0.0, 0.0 };
    Smoother::Frame to {};
    s.step (from, to);
    EXPECT_EQ (to, (Smoother::Frame { 1.5, -0.5, 0.5 }));
    EXPECT_EQ (s.current, (Smoother::Frame { 1.0, 1.0, 1.0 }));
}

// After snap the gap to every target is zero, so a step returns the targets unchanged.
TEST (ControlSmoother, SnapJumpsToTheTargets)
{
    Smoother s;
    s.setTimeConstant (0.05, 48000.0);
    s.targets = { 0.1, 0.2, -0.3 };
    s.snap();
    EXPECT_EQ (s.current, s.targets);
    Smoother::Frame next {};
    s.step (s.current, next);
    EXPECT_EQ (next, s.targets) << "a snapped value rests";
}

TEST (ControlSmoother, RestsOnlyWhereAnotherStepKeepsEveryBit)
{
    const struct
    {
        const char* what;
        Smoother::Frame current, targets;
        double coefficient;
        bool rests;
    } cases[] = {
        { "at the targets", { 0.25, -1.0, 0.0 }, { 0.25, -1.0, 0.0 }, 0.01, true },
        { "one value gliding", { 0.25, -1.0, 0.5 }, { 0.25, -1.0, 0.0 }, 0.01, false },
        // -0 + (0 - -0) * c is +0: the same value, other bits.
        { "minus zero towards plus zero", { 0.25, -1.0, -0.0 }, { 0.25, -1.0, 0.0 }, 0.01, false },
        // A step too small to change the last bit leaves the value where it is, short of its target.
        { "a step below the last bit", { 0.25, -1.0, 1.0 - 0x1p-53 }, { 0.25, -1.0, 1.0 }, 1.0e-3, true },
        { "the same gap with a larger step", { 0.25, -1.0, 1.0 - 0x1p-53 }, { 0.25, -1.0, 1.0 }, 0.75, false },
    };
    // Resting means a step would reproduce current bit for bit. For 1 - 2^-53 moving towards 1
    // with coefficient 0.75, the step gives 1 - 0.25 · 2^-53, which rounds to 1, so the value
    // moves. With coefficient 1e-3 the result rounds back to where it started.
    for (const auto& c : cases)
    {
        Smoother s;
        s.current = c.current;
        s.targets = c.targets;
        s.coefficient = c.coefficient;
        EXPECT_EQ (s.rests(), c.rests) << c.what;
        EXPECT_EQ (s.current, c.current) << c.what << ": asking changes nothing";
    }
}
