#pragma once

#include "Math.h"
#include "Rest.h"

#include <array>
#include <cstddef>

namespace Quill::DSP
{

// A set of control values that glide towards their targets with one one-pole time constant,
// one step per sample. Filter coefficients glide like any other value.
template <std::size_t Size>
class ControlSmoother
{
public:
    using Frame = std::array<double, Size>;

    void setTimeConstant (double seconds, double sampleRate) noexcept
    {
        coefficient = 1.0 - Math::exp (-1.0 / (seconds * sampleRate));
    }

    // One glide step from `from`; `from` may be the current values or a frame computed before.
    void step (const Frame& from, Frame& to) const noexcept
    {
        for (std::size_t i = 0; i < Size; ++i)
            to[i] = from[i] + (targets[i] - from[i]) * coefficient;
    }

    void snap() noexcept { current = targets; }

    // Whether one more step leaves every current value bitwise where it is.
    bool rests() const noexcept
    {
        return restsUnder (current, [this] (Frame& f) { step (f, f); });
    }

    Frame current {};
    Frame targets {};
    double coefficient = 0.0;
};

} // namespace Quill::DSP
