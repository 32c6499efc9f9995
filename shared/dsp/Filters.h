#pragma once

namespace Quill
{

// Every filter of the engine keeps its coefficients in this order, already divided by a0.
struct CoefficientSet
{
    double b0 = 0.0;
    double b1 = 0.0;
    double a1 = 0.0;
    double b2 = 0.0;
    double a2 = 0.0;
};

namespace DSP
{

// Every corner is kept just below the Nyquist frequency of the rate its filter runs at.
constexpr double maxFilterFrequency (double rate) noexcept { return 0.995 * 0.5 * rate; }

// Bilinear first-order high-pass; b2 and a2 stay 0.
CoefficientSet firstOrderHighPass (double frequency, double rate) noexcept;

// Second-order sections; twoQ is 2 * Q, the form in which the engine's constants are written.
CoefficientSet secondOrderHighPass (double frequency, double rate, double twoQ) noexcept;
CoefficientSet secondOrderLowPass (double frequency, double rate, double twoQ) noexcept;

} // namespace DSP
} // namespace Quill
