#pragma once

#include "shared/dsp/Lanes.h"

#include <array>

// Plate transfer curves of the two tube pairs. Each table is the input scale k
// followed by tubeTableSize output values; row i stands for the input
// (i / 2047 - 0.5) / k. The values come from tools/tubetables/generate_tube_tables.py.

namespace Quill
{

constexpr int tubeTableSize = 2048;

// Inputs this close to zero land on the table's centre exactly as zero does: for |x·k| at most
// 2^-55 (a quarter of the spacing of doubles just above 0.5, half of it just below), x·k + 0.5
// rounds to 0.5. The idle path's input bounds rest on it.
constexpr double tubeTableCentreWidth = 0x1p-55;
static_assert (0.5 + tubeTableCentreWidth == 0.5 && 0.5 - tubeTableCentreWidth == 0.5);

extern const double FERROVOX6BC8PLATETABLE[2049];
extern const double FERROVOX6CG7PLATETABLE[2049];

// Linear interpolation in a tube table; inputs beyond the covered range take the
// end values. For finite x the result is bit-identical to
//   position = x * k + 0.5; position = position > 1 ? 2047 : max(position, 0) * 2047;
//   i = (int) position; frac = position - i; T[i] + (T[min(i, 2046) + 1] - T[i]) * frac.
// The lower clamp is written so that NaN (which fails every comparison) lands on
// row 0 instead of reaching the int conversion: NaN and -Inf give T[0], +Inf T[2047].
// One operation per statement keeps clang from fusing multiply-adds; with FMA
// enabled, GCC also needs -ffp-contract=off for bit-exact results.
// Where input x falls in a table with input scale k: row i and the fraction towards row i + 1.
struct TubeTablePosition
{
    int row;
    double fraction;
};

inline TubeTablePosition tubeTablePosition (double scale, double x) noexcept
{
    constexpr int last = tubeTableSize - 1;
    const double scaled = x * scale;
    const double unit = scaled + 0.5;
    const double clamped = unit > 0.0 ? unit : 0.0;
    const double stretched = clamped * static_cast<double> (last);
    const double position = unit > 1.0 ? static_cast<double> (last) : stretched;
    const int i = static_cast<int> (position);
    return { i, position - static_cast<double> (i) };
}

// The lookup, with each row's step to the next row computed beforehand (steps[i] is
// T[min(i, 2046) + 1] - T[i], exactly the subtraction the formula makes).
inline double lookupTubeTable (const double* table, const double* steps, double x) noexcept
{
    const double* const values = table + 1;
    const auto at = tubeTablePosition (table[0], x);
    const double scaledStep = steps[at.row] * at.fraction;
    return values[at.row] + scaledStep;
}

// Each table row's step to the next (T[min(i, 2046) + 1] - T[i]), computed once for all instances.
struct TubeTableSteps
{
    std::array<double, tubeTableSize> bc8 {};
    std::array<double, tubeTableSize> cg7 {};
};

const TubeTableSteps& tubeTableSteps();

// Two lookups side by side, each lane exactly as the single lookup with steps.
inline DSP::Vec2 lookupTubeTable (const double* table, const double* steps, DSP::Vec2 x) noexcept
{
    using DSP::splat;
    using DSP::Vec2;
    constexpr double last = tubeTableSize - 1;
    const double* const values = table + 1;
    const Vec2 unit = x * splat<Vec2> (table[0]) + splat<Vec2> (0.5);
    // (unit > 0 ? unit : 0), and (unit > 1 ? last : clamped * last): above 1 the product is at
    // least `last`, at or below 1 at most, so the smaller of the two is the same choice.
    const Vec2 clamped = DSP::maxOf (splat<Vec2> (0.0), unit);
    const Vec2 position = DSP::minOf (clamped * splat<Vec2> (last), splat<Vec2> (last));
    const int i0 = static_cast<int> (position[0]);
    const int i1 = static_cast<int> (position[1]);
    const Vec2 fraction = position - Vec2 { static_cast<double> (i0), static_cast<double> (i1) };
    return Vec2 { values[i0], values[i1] } + Vec2 { steps[i0], steps[i1] } * fraction;
}

} // namespace Quill
