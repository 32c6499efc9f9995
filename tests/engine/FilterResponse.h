#pragma once

// Measuring a filter by running it: the magnitude of its impulse response's spectrum at one
// frequency.

#include "shared/dsp/Filters.h"

#include <cmath>
#include <complex>

namespace FilterResponse
{
// Direct form I over an impulse, long enough for the slowest corner the engine uses to decay.
inline double magnitudeAt (const Quill::CoefficientSet& c, double frequency, double rate, int length = 1 << 21)
{
    std::complex<double> sum = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * frequency / rate);
    std::complex<double> phasor = 1.0;
    for (int n = 0; n < length; ++n)
    {
        const double x = n == 0 ? 1.0 : 0.0;
        const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sum += y * phasor;
        phasor *= step;
    }
    return std::abs (sum);
}

inline double decibelsAt (const Quill::CoefficientSet& c, double frequency, double rate)
{
    return 20.0 * std::log10 (magnitudeAt (c, frequency, rate));
}

// -3.01 dB: half the power.
constexpr double halfPowerDecibels = -3.0102999566398121;
} // namespace FilterResponse
