#pragma once

// Kernels are written once for a lane type: a plain double for one channel, or Vec2 for two
// channels in step. Every operation below does to each lane exactly what the scalar form does,
// so a kernel gives the same bits whichever way it runs.

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quill::DSP
{

using Vec2 = double __attribute__ ((vector_size (16)));

template <typename Lane>
constexpr int laneCount = std::is_same_v<Lane, Vec2> ? 2 : 1;

template <typename Lane>
inline Lane splat (double x) noexcept
{
    if constexpr (std::is_same_v<Lane, Vec2>)
        return Vec2 { x, x };
    else
        return x;
}

// Lanes from consecutive doubles, and back.
template <typename Lane>
inline Lane load (const double* p) noexcept
{
    Lane v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename Lane>
inline void store (double* p, Lane v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

inline double lane (double v, int) noexcept { return v; }
inline double lane (Vec2 v, int i) noexcept { return v[i]; }

// std::min (a, b) and std::max (a, b), with their choice for NaN and ties: the SSE2
// instructions return their second operand in both cases, as these selections do.
inline double minOf (double a, double b) noexcept { return std::min (a, b); }
inline double maxOf (double a, double b) noexcept { return std::max (a, b); }

inline Vec2 minOf (Vec2 a, Vec2 b) noexcept
{
#if defined(__SSE2__)
    return (Vec2) _mm_min_pd ((__m128d) b, (__m128d) a);
#else
    return b < a ? b : a;
#endif
}

inline Vec2 maxOf (Vec2 a, Vec2 b) noexcept
{
#if defined(__SSE2__)
    return (Vec2) _mm_max_pd ((__m128d) b, (__m128d) a);
#else
    return a < b ? b : a;
#endif
}

inline bool allEqual (double v, double x) noexcept { return v == x; }
inline bool allEqual (Vec2 v, double x) noexcept { return v[0] == x && v[1] == x; }

// The running minimum over every lane, lane 0 first.
inline double minOverLanes (double running, double v) noexcept { return std::min (running, v); }
inline double minOverLanes (double running, Vec2 v) noexcept { return std::min (std::min (running, v[0]), v[1]); }

} // namespace Quill::DSP
