#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace Quill
{

// The processor and the engine must agree on whether a preparation changed the sample rate:
// if one treated a rate one ulp away as new and the other did not, the engine could reset its
// controls without the processor re-sending the user's values. Both use this comparison, which
// follows the framework's approximatelyEqual with its default tolerances.
inline bool sampleRatesMatch (double a, double b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const double difference = std::abs (a - b);
    return difference <= std::numeric_limits<double>::min()
        || difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

} // namespace Quill
