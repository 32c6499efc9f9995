#pragma once

// Kernels are written once for a lane type: a plain double for one channel, or Vec2 for two
// channels in step. The lane type carries everything that differs between them: its width, and
// the overloads and specialisations below, each of which does to every lane exactly what the
// scalar form does, so that a kernel gives the same bits whichever way it runs and never asks
// which lane type it has. A lane type of its own has its own section below: the type, `splat`,
// `lane`, `setLane`, `minOf`, `maxOf`, `allEqual`, `minOverLanes`.

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quill::DSP
{

// Channels side by side in one value of the lane type: its width is its size in doubles.
template <typename Lane>
constexpr int laneCount = (int) (sizeof (Lane) / sizeof (double));

// Every lane set to x.
template <typename Lane>
Lane splat (double x) noexcept;

// ---------------------------------------------------------------------------------------------
// double: one channel

template <>
inline double splat<double> (double x) noexcept
{
    return x;
}

inline double lane (double v, int) noexcept { return v; }
inline void setLane (double& v, int, double x) noexcept { v = x; }

// std::min (a, b) and std::max (a, b), with their choice for NaN and ties: the second operand.
inline double minOf (double a, double b) noexcept { return std::min (a, b); }
inline double maxOf (double a, double b) noexcept { return std::max (a, b); }

inline bool allEqual (double v, double x) noexcept { return v == x; }

// The running minimum over every lane, lane 0 first.
inline double minOverLanes (double running, double v) noexcept { return std::min (running, v); }

// ---------------------------------------------------------------------------------------------
// Vec2: two channels, in the compiler's vector extension

using Vec2 = double __attribute__ ((vector_size (16)));

template <>
inline Vec2 splat<Vec2> (double x) noexcept
{
    return Vec2 { x, x };
}

inline double lane (Vec2 v, int i) noexcept { return v[i]; }
inline void setLane (Vec2& v, int i, double x) noexcept { v[i] = x; }

// The scalar forms' choice for NaN and ties, lane by lane: the SSE2 instructions return their
// second operand in both cases, as these selections do.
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

inline bool allEqual (Vec2 v, double x) noexcept { return v[0] == x && v[1] == x; }

inline double minOverLanes (double running, Vec2 v) noexcept { return std::min (std::min (running, v[0]), v[1]); }

// ---------------------------------------------------------------------------------------------
// Written once for every lane type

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

// Lane i from laneValue (i), lane 0 first: channels that do not lie side by side in memory. One
// brace list builds every lane, as a vector literal does: no vector is half made and then
// completed lane by lane.
template <typename Lane, typename LaneValue, int... I>
[[gnu::always_inline]] inline Lane lanesOf (LaneValue&& laneValue, std::integer_sequence<int, I...>) noexcept
{
    return Lane { laneValue (I)... };
}

template <typename Lane, typename LaneValue>
[[gnu::always_inline]] inline Lane lanesOf (LaneValue&& laneValue) noexcept
{
    return lanesOf<Lane> (laneValue, std::make_integer_sequence<int, laneCount<Lane>> {});
}

} // namespace Quill::DSP
