#include "Oversampling.h"

#include "Math.h"

#include <cmath>

namespace Quill::DSP
{

namespace
{
constexpr double pi = 3.141592653589793;
// 10^(72/20), the 72 dB side lobes: the double glibc's pow (10.0, 3.6) returns, written out
// because pow is not constexpr. Every tap's bits, and so the regression fixture, rest on it.
constexpr double sideLobeRatio = 3981.0717055349733;
constexpr double twoOverRatio = 2.0 / sideLobeRatio;
// The oversampled filters cut off at 95 % of the base band.
constexpr double cutoffShare = 0.95;
constexpr double tinyArgument = 2.220446049250313e-16;

double chebyshevPolynomial (int order, double x) noexcept
{
    if (std::abs (x) <= 1.0)
        return Math::cos (order * Math::acos (x));
    return Math::cosh (order * Math::acosh (x));
}

double cutoffFor (int factor) noexcept
{
    return factor == 1 ? pi : cutoffShare * pi / factor;
}

// At the full-band cut-off the sinc is a unit pulse; sin(pi * k) is not exactly 0 in floating
// point, so that case is written out to keep the 1x path a pure delay.
double sinc (double cutoff, int n, int centre) noexcept
{
    if (cutoff == pi)
        return n == centre ? 1.0 : 0.0;

    const double argument = cutoff * (n - centre);
    if (std::abs (argument) <= tinyArgument)
        return 1.0;
    return Math::sin (argument) / argument;
}
} // namespace

int oversamplingFactorFor (double sampleRate) noexcept
{
    if (sampleRate < 50000.0)
        return 4;
    if (sampleRate < 100000.0)
        return 2;
    return 1;
}

double dolphChebyshevWindow (int order, int index) noexcept
{
    if (index < 0 || index > order)
        return 0.0;

    const int half = order / 2;
    const double x0 = Math::cosh (Math::acosh (sideLobeRatio) / order);

    double weighted = 0.0;
    double total = 0.0;
    for (int k = 1; k <= half; ++k)
    {
        const double d = chebyshevPolynomial (order, x0 * Math::cos (k * pi / (order + 1)));
        weighted += d * Math::cos (2.0 * pi * k * (index - half) / (order + 1));
        total += d;
    }
    return (1.0 + twoOverRatio * weighted) / (1.0 + twoOverRatio * total);
}

void designOversamplingFilters (int factor,
                                double upsampling[maxOversamplingFactor][interpolationTaps],
                                double downsampling[maxDecimationTaps]) noexcept
{
    const int order = filterSpan * factor;
    const int centre = order / 2;
    const double cutoff = cutoffFor (factor);
    const double gain = factor * cutoff / pi;

    for (int p = 0; p < maxOversamplingFactor; ++p)
        for (int j = 0; j < interpolationTaps; ++j)
            upsampling[p][j] = 0.0;
    for (int n = 0; n < maxDecimationTaps; ++n)
        downsampling[n] = 0.0;

    for (int p = 0; p < factor; ++p)
    {
        for (int j = 0; j < interpolationTaps; ++j)
        {
            const int n = factor * j + p;
            if (n <= order)
                upsampling[p][j] = gain * sinc (cutoff, n, centre) * dolphChebyshevWindow (order, n);
        }
    }

    for (int n = 0; n <= order; ++n)
        downsampling[n] = (cutoff / pi) * sinc (cutoff, n, centre) * dolphChebyshevWindow (order, n);
}

} // namespace Quill::DSP
