#pragma once

#include <cstring>
#include <type_traits>

namespace Quill::DSP
{

// Whether a part rests: one more step, from the input it is getting, leaves every bit of its
// state as it is. Bits, not values: +0 and -0, or two NaNs, differ in what comes after them.
// `state` is plain numbers (no padding between them), so that its bytes are its values.
template <typename State, typename Step>
bool restsUnder (const State& state, Step&& step) noexcept
{
    static_assert (std::is_trivially_copyable_v<State>);
    State next = state;
    step (next);
    return std::memcmp (&next, &state, sizeof (State)) == 0;
}

} // namespace Quill::DSP
