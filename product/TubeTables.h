#pragma once

// Plate transfer curves of the two tube pairs. Each table is the input scale k
// followed by tubeTableSize output values; row i stands for the input
// (i / 2047 - 0.5) / k. The values come from tools/tubetables/generate_tube_tables.py.

namespace Quill
{

constexpr int tubeTableSize = 2048;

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
inline double lookupTubeTable(const double* table, double x) noexcept
{
    constexpr int last = tubeTableSize - 1;
    const double* const values = table + 1;
    const double scaled = x * table[0];
    const double unit = scaled + 0.5;
    const double clamped = unit > 0.0 ? unit : 0.0;
    const double stretched = clamped * static_cast<double>(last);
    const double position = unit > 1.0 ? static_cast<double>(last) : stretched;
    const int i = static_cast<int>(position);
    const double frac = position - static_cast<double>(i);
    const int next = (i < last - 1 ? i : last - 1) + 1;
    const double step = values[next] - values[i];
    const double scaledStep = step * frac;
    return values[i] + scaledStep;
}

} // namespace Quill
