// The lane operations choose between their operands exactly as the scalar forms do, NaN and
// ties included, in each lane of a vector on its own.

#include "shared/dsp/Lanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using Quill::DSP::Vec2;

namespace
{
// Tests compare these bits because == treats -0 and +0 as equal and a NaN as unequal to
// everything, so it cannot tell which operand a result came from.
std::uint64_t bitsOf (double x)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

double nanWithPayload (std::uint64_t payload)
{
    // The payload is ORed into the low bits of a quiet NaN pattern, so payloads 1 and 2 give two
    // distinct quiet NaNs.
    const std::uint64_t bits = 0x7ff8000000000000ull | payload;
    double x = 0.0;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

// Two NaNs told apart by their payload, so that a result shows which operand it came from.
const double nanA = nanWithPayload (1);
const double nanB = nanWithPayload (2);
const double inf = std::numeric_limits<double>::infinity();

struct PairCase
{
    const char* what;
    double a, b;
    double min, max; // minOf (a, b), maxOf (a, b), bit for bit
};

// std::min and std::max keep their first operand unless the second is strictly beyond it.
const PairCase pairCases[] = {
    { "ordered", 1.0, 2.0, 1.0, 2.0 },
    { "reversed", 2.0, 1.0, 1.0, 2.0 },
    { "equal", 3.0, 3.0, 3.0, 3.0 },
    { "plus zero, minus zero", 0.0, -0.0, 0.0, 0.0 },
    { "minus zero, plus zero", -0.0, 0.0, -0.0, -0.0 },
    { "NaN second", 1.0, nanB, 1.0, 1.0 },
    { "NaN first", nanA, 1.0, nanA, nanA },
    { "NaN both", nanA, nanB, nanA, nanA },
    { "infinities", -inf, inf, -inf, inf },
    { "NaN beside infinity", inf, nanB, inf, inf },
};

// filler goes into a and -filler into b, so in the lane not under test minOf must give -filler and
// maxOf must give filler; a value taken from the wrong lane shows up as the wrong sign.
const double filler = 0.25;

// Puts x in the given lane and other in the remaining one: lane 0 gives {x, other} and lane 1
// gives {other, x}.
Vec2 inLane (int lane, double x, double other) { return lane == 0 ? Vec2 { x, other } : Vec2 { other, x }; }
} // namespace

TEST (Lanes, MinAndMaxOfScalars)
{
    for (const auto& c : pairCases)
    {
        EXPECT_EQ (bitsOf (Quill::DSP::minOf (c.a, c.b)), bitsOf (c.min)) << c.what;
        EXPECT_EQ (bitsOf (Quill::DSP::maxOf (c.a, c.b)), bitsOf (c.max)) << c.what;
    }
}

TEST (Lanes, MinAndMaxOfVectorsChooseInEachLaneAsTheScalarsDo)
{
    for (const auto& c : pairCases)
        for (int lane = 0; lane < 2; ++lane)
        {
            SCOPED_TRACE (std::string (c.what) + ", lane " + std::to_string (lane));
            // Each pair case runs once in each lane, so both lanes must follow the scalar rule and
            // must take their operands from their own lane.
            const Vec2 a = inLane (lane, c.a, filler);
            const Vec2 b = inLane (lane, c.b, -filler);
            const Vec2 min = Quill::DSP::minOf (a, b);
            const Vec2 max = Quill::DSP::maxOf (a, b);
            EXPECT_EQ (bitsOf (min[lane]), bitsOf (c.min));
            EXPECT_EQ (bitsOf (max[lane]), bitsOf (c.max));
            EXPECT_EQ (min[1 - lane], -filler) << "the other lane is untouched by this one";
            EXPECT_EQ (max[1 - lane], filler);
        }
}

TEST (Lanes, AllEqual)
{
    const struct
    {
        double value, to;
        bool equal;
    } cases[] = {
        { 1.0, 1.0, true },
        { 1.0, 2.0, false },
        { -0.0, 0.0, true },
        { 0.0, -0.0, true },
        { nanA, nanA, false },
        { nanA, 0.0, false },
        { 0.0, nanA, false },
        { inf, inf, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Quill::DSP::allEqual (c.value, c.to), c.equal) << c.value << " == " << c.to;
        // Both lanes holding the value must give the same answer as the scalar does, so a NaN
        // equals nothing here either.
        EXPECT_EQ (Quill::DSP::allEqual (Vec2 { c.value, c.value }, c.to), c.equal) << "both lanes " << c.value;
        for (int lane = 0; lane < 2; ++lane)
        {
            // One lane off is enough to be unequal, whichever lane it is.
            const double off = c.to == 5.0 ? 6.0 : 5.0;
            EXPECT_FALSE (Quill::DSP::allEqual (inLane (lane, c.value, off), c.to)) << c.value << " in lane " << lane;
        }
    }
}

TEST (Lanes, MinOverLanesRunsLaneZeroFirst)
{
    const struct
    {
        const char* what;
        double running;
        Vec2 v;
        double result;
    } cases[] = {
        { "lane 1 lowest", 1.0, Vec2 { 0.5, 0.25 }, 0.25 },
        { "lane 0 lowest", 1.0, Vec2 { 0.25, 0.5 }, 0.25 },
        { "running lowest", 0.125, Vec2 { 0.25, 0.5 }, 0.125 },
        { "NaN in lane 0 is passed over", 1.0, Vec2 { nanA, 0.5 }, 0.5 },
        { "NaN in lane 1 is passed over", 1.0, Vec2 { 0.5, nanB }, 0.5 },
        { "NaN in both lanes", 1.0, Vec2 { nanA, nanB }, 1.0 },
        { "a NaN running value stays", nanA, Vec2 { 0.5, 0.25 }, nanA },
        { "tie of zeros keeps the running one", 0.0, Vec2 { -0.0, -0.0 }, 0.0 },
        { "minus zero running keeps its sign", -0.0, Vec2 { 0.0, 0.0 }, -0.0 },
        { "lane 0 wins a tie against lane 1", 1.0, Vec2 { -0.0, 0.0 }, -0.0 },
        { "lane 0 wins a tie against lane 1, other sign", 1.0, Vec2 { 0.0, -0.0 }, 0.0 },
    };
    for (const auto& c : cases)
    {
        // The expected results take the running value as the first operand and each lane in turn
        // as the second. So a NaN lane never replaces the running value, a NaN running value is
        // never replaced, and a tie keeps what was already there.
        EXPECT_EQ (bitsOf (Quill::DSP::minOverLanes (c.running, c.v)), bitsOf (c.result)) << c.what;
        // One channel run as plain doubles, lane by lane, gives the same.
        const double scalar = Quill::DSP::minOverLanes (Quill::DSP::minOverLanes (c.running, c.v[0]), c.v[1]);
        EXPECT_EQ (bitsOf (scalar), bitsOf (c.result)) << c.what;
    }
}

TEST (Lanes, SplatLoadStoreAndLaneAccess)
{
    const Vec2 both = Quill::DSP::splat<Vec2> (-0.0);
    EXPECT_EQ (bitsOf (both[0]), bitsOf (-0.0));
    EXPECT_EQ (bitsOf (both[1]), bitsOf (-0.0));
    EXPECT_EQ (Quill::DSP::splat<double> (3.5), 3.5);
    EXPECT_EQ (Quill::DSP::laneCount<double>, 1);
    EXPECT_EQ (Quill::DSP::laneCount<Vec2>, 2);

    const double source[3] = { 1.5, nanA, 7.0 };
    // Reading from source + 1 takes source[1] and source[2], so lane 0 gets nanA with its payload
    // intact.
    const Vec2 v = Quill::DSP::load<Vec2> (source + 1);
    EXPECT_EQ (bitsOf (Quill::DSP::lane (v, 0)), bitsOf (nanA));
    EXPECT_EQ (Quill::DSP::lane (v, 1), 7.0);
    EXPECT_EQ (Quill::DSP::lane (Quill::DSP::load<double> (source), 0), 1.5);

    double target[3] = { 0.0, 0.0, 0.0 };
    Quill::DSP::store (target + 1, v);
    EXPECT_EQ (target[0], 0.0) << "a store writes its lanes only";
    EXPECT_EQ (bitsOf (target[1]), bitsOf (nanA));
    EXPECT_EQ (target[2], 7.0);
}

// Channels that are not side by side in memory go into lanes one by one, lane 0 first, with
// their bits; one lane changes alone.
TEST (Lanes, LanesFromSeparateChannels)
{
    const double left[2] = { 1.0, -0.0 };
    const double right[2] = { 3.0, nanA };
    const double* channels[2] = { left, right };
    // The lambda receives the lane index, so lane 0 comes from left[1] and lane 1 from right[1];
    // for double, the single lane takes the value for index 0.
    const Vec2 v = Quill::DSP::lanesOf<Vec2> ([&] (int i) { return channels[i][1]; });
    EXPECT_EQ (bitsOf (v[0]), bitsOf (-0.0));
    EXPECT_EQ (bitsOf (v[1]), bitsOf (nanA));
    EXPECT_EQ (bitsOf (Quill::DSP::lanesOf<double> ([&] (int i) { return channels[i][1]; })), bitsOf (-0.0));

    Vec2 w = v;
    // setLane replaces one lane and leaves the other lane's bits, here -0, as they were; for a
    // plain double, lane 0 is the value itself.
    Quill::DSP::setLane (w, 1, 2.5);
    EXPECT_EQ (bitsOf (w[0]), bitsOf (-0.0));
    EXPECT_EQ (w[1], 2.5);
    double x = 1.0;
    Quill::DSP::setLane (x, 0, -0.0);
    EXPECT_EQ (bitsOf (x), bitsOf (-0.0));
}
