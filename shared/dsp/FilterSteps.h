#pragma once

// The two filter steps every recursive filter of the engine takes, written once for a lane type.
// Each is one fixed sequence of operations: the same coefficients, input and state give the same
// bits wherever it runs. Callers whose input holds still (a constant input into a decaying state)
// call it in a loop as it is: the products of the input are loop-invariant, so the compiler takes
// them once without changing a bit (the build never fuses multiply-adds).

#include "Filters.h"
#include "Lanes.h"

namespace Quill::DSP
{

// First-order section, transposed direct form II (b2 and a2 are 0).
template <typename Lane>
[[gnu::always_inline]] inline Lane firstOrderStep (const CoefficientSet& c, Lane x, Lane& state) noexcept
{
    const Lane y = splat<Lane> (c.b0) * x + state;
    state = splat<Lane> (c.b1) * x - splat<Lane> (c.a1) * y;
    return y;
}

// Second-order section, transposed direct form II; `c` holds b0, b1, a1, b2, a2 (a
// CoefficientSet's order), so gliding coefficients can be read straight from their slots.
template <typename Lane>
[[gnu::always_inline]] inline Lane biquadStep (const double* c, Lane x, Lane (&state)[2]) noexcept
{
    const Lane y = splat<Lane> (c[0]) * x + state[0];
    state[0] = splat<Lane> (c[1]) * x - splat<Lane> (c[2]) * y + state[1];
    state[1] = splat<Lane> (c[3]) * x - splat<Lane> (c[4]) * y;
    return y;
}

} // namespace Quill::DSP
