#include "Filters.h"

#include "Math.h"

namespace Quill::DSP
{

namespace
{
constexpr double twoPi = 6.283185307179586;
}

CoefficientSet firstOrderHighPass (double frequency, double rate) noexcept
{
    const double w = twoPi * frequency / rate;
    const double sinW = Math::sin (w);
    const double cosW = Math::cos (w);
    const double a0 = 1.0 + sinW + cosW;

    CoefficientSet c;
    c.b0 = (1.0 + cosW) / a0;
    c.b1 = -(1.0 + cosW) / a0;
    c.a1 = (sinW - 1.0 - cosW) / a0;
    return c;
}

namespace
{
CoefficientSet secondOrder (double frequency, double rate, double twoQ, bool highPass) noexcept
{
    const double w = twoPi * frequency / rate;
    const double cosW = Math::cos (w);
    const double alpha = Math::sin (w) / twoQ;
    const double a0 = 1.0 + alpha;

    CoefficientSet c;
    if (highPass)
    {
        c.b0 = (1.0 + cosW) / 2.0 / a0;
        c.b1 = -(1.0 + cosW) / a0;
    }
    else
    {
        c.b0 = (1.0 - cosW) / 2.0 / a0;
        c.b1 = (1.0 - cosW) / a0;
    }
    c.b2 = c.b0;
    c.a1 = -2.0 * cosW / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}
} // namespace

CoefficientSet secondOrderHighPass (double frequency, double rate, double twoQ) noexcept
{
    return secondOrder (frequency, rate, twoQ, true);
}

CoefficientSet secondOrderLowPass (double frequency, double rate, double twoQ) noexcept
{
    return secondOrder (frequency, rate, twoQ, false);
}

} // namespace Quill::DSP
