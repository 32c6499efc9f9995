#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace Quill
{

// Equality within the tolerances of the framework's newer approximatelyEqual: an absolute
// margin of the smallest normal double, a relative one of one epsilon; non-finite values must
// match exactly. Kept here because the framework version we build on lacks it.
inline bool approximatelyEqual (double a, double b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
           || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Bitwise equality: unlike ==, tells +0 from -0, which later arithmetic can tell apart too.
inline bool sameBits (double a, double b) noexcept
{
    std::uint64_t x = 0, y = 0;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

inline bool isPositiveZero (double x) noexcept
{
    return sameBits (x, 0.0);
}

// The running largest magnitude with x's taken in; a NaN stays, so that no bound holds it.
inline double largerMagnitude (double largest, double x) noexcept
{
    const double magnitude = std::abs (x);
    return magnitude <= largest || std::isnan (largest) ? largest : magnitude;
}

} // namespace Quill
