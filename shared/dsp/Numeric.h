#pragma once

#include <algorithm>
#include <cmath>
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

} // namespace Quill
