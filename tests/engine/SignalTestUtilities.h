/*
 * Helpers that generate test signals and measure them: sampled sines starting at phase zero, RMS
 * over a half-open index range [from, to), and amplitude ratios in dB. from must be less than to,
 * or rms divides by zero.
 */
#pragma once

#include <cmath>
#include <vector>

namespace SignalTest
{
inline std::vector<double> sine (double frequency, double amplitude, double rate, size_t length)
{
    std::vector<double> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = amplitude * std::sin (2.0 * M_PI * frequency * (double) i / rate);
    return s;
}

inline double rms (const std::vector<double>& s, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += s[i] * s[i];
    return std::sqrt (sum / (double) (to - from));
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace SignalTest
