#pragma once

#include "Numeric.h"

namespace Quill
{

// The processor and the engine must agree on whether a preparation changed the sample rate:
// if one treated a rate one ulp away as new and the other did not, the engine could reset its
// controls without the processor re-sending the user's values. Both use this comparison.
inline bool sampleRatesMatch (double a, double b) noexcept
{
    return approximatelyEqual (a, b);
}

} // namespace Quill
