/*
 * Computes, on first call only, each tube table's row-to-row steps, which the lookups in
 * TubeTables.h scale by the fraction.
 */
#include "TubeTables.h"

#include <algorithm>

namespace Quill
{

namespace
{
void fillSteps (std::array<double, tubeTableSize>& steps, const double* table)
{
    // Skips the scale at table[0]; row 2047's step is values[2047] - values[2047], which is zero.
    const double* values = table + 1;
    for (int i = 0; i < tubeTableSize; ++i)
        steps[(std::size_t) i] = values[std::min (i, tubeTableSize - 2) + 1] - values[i];
}
} // namespace

const TubeTableSteps& tubeTableSteps()
{
    static const TubeTableSteps steps = [] {
        TubeTableSteps s;
        fillSteps (s.bc8, FERROVOX6BC8PLATETABLE);
        fillSteps (s.cg7, FERROVOX6CG7PLATETABLE);
        return s;
    }();
    return steps;
}

} // namespace Quill
