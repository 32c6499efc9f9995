/*
 * Pins down Quill::approximatelyEqual on sample-rate-sized values, zeros, infinities and NaN:
 * values one step apart are equal, a relative gap of 4e-16 is not, and NaN equals nothing.
 */
#include "shared/dsp/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (Numeric, ApproximatelyEqualFollowsTheFrameworkTolerances)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This is the smallest normal double: zero counts as equal to it but not to twice it.
    const double tiny = std::numeric_limits<double>::min();
    const struct
    {
        double a;
        double b;
        bool equal;
    } cases[] = {
        { 48000.0, 48000.0, true },
        { 48000.0, std::nextafter (48000.0, 1.0e9), true },
        { 48000.0, 48000.0 * (1.0 + 4.0e-16), false },
        { 44100.0, 48000.0, false },
        { 0.0, tiny, true },
        { 0.0, 2.0 * tiny, false },
        { 0.0, -0.0, true },
        { inf, inf, true },
        { inf, -inf, false },
        { inf, 1.0e308, false },
        { nan, nan, false },
        { nan, 1.0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Quill::approximatelyEqual (c.a, c.b), c.equal) << c.a << " vs " << c.b;
}
