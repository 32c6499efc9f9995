#pragma once

namespace Quill::DSP
{

constexpr int maxOversamplingFactor = 4;
constexpr int interpolationTaps = 33;
constexpr int maxDecimationTaps = 32 * maxOversamplingFactor + 1;

// 4x below 50 kHz, 2x below 100 kHz, none above: the tube stages always run near 176-200 kHz.
int oversamplingFactorFor (double sampleRate) noexcept;

// Windowed-sinc pair for the given factor: a 33-tap polyphase interpolator (row = phase) and a
// decimator of 32 * factor + 1 taps. Both are centred so that the two together delay by exactly
// 32 base-rate samples. Unused entries are set to 0.
void designOversamplingFilters (int factor,
                                double upsampling[maxOversamplingFactor][interpolationTaps],
                                double downsampling[maxDecimationTaps]) noexcept;

// Dolph-Chebyshev window of order n (n + 1 points) with 72 dB side lobes, value at point index.
double dolphChebyshevWindow (int order, int index) noexcept;

} // namespace Quill::DSP
