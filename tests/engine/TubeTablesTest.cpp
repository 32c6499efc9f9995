/*
 * These tests check the two tube plate tables and their lookup. Each table stores its input scale
 * at index 0, followed by 2048 values. The tests cover fixed anchor values, monotonic shape, the
 * 6CG7 cut-off plateau, symmetry about the centre, the zero-reading centre width, centre slope,
 * interpolation, clamping, non-finite input and bit-identity with a reference formula. Every
 * lookup goes through a local wrapper, which also checks that the two-lane Vec2 lookup gives each
 * lane the single-lane result.
 */
#include "product/TubeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using Quill::FERROVOX6BC8PLATETABLE;
using Quill::FERROVOX6CG7PLATETABLE;
using Quill::tubeTableSize;

// Skips the scale stored at index 0, so row r of the table is values(table)[r].
const double* values (const double* table) { return table + 1; }

// The step table is picked by pointer identity: anything other than the 6BC8 table gets the 6CG7
// steps.
const double* stepsFor (const double* table)
{
    const auto& steps = Quill::tubeTableSteps();
    return table == FERROVOX6BC8PLATETABLE ? steps.bc8.data() : steps.cg7.data();
}

// Unlike ==, this tells 0.0 from -0.0 and compares NaN payloads.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

// The lookups the loop runs: one lane, and two lanes side by side, which must give each lane the
// single lookup's bits.
double lookupTubeTable (const double* table, double x)
{
    const double single = Quill::lookupTubeTable (table, stepsFor (table), x);
    const double mirrored = Quill::lookupTubeTable (table, stepsFor (table), -x);
    const Quill::DSP::Vec2 pair = Quill::lookupTubeTable (table, stepsFor (table), Quill::DSP::Vec2 { x, -x });
    EXPECT_TRUE (sameBits (pair[0], single) && sameBits (pair[1], mirrored)) << "two lanes at " << x;
    return single;
}

struct TubeCase
{
    const char* name;
    const double* table;
    // The input scale, which must equal the value stored at index 0 of the table.
    double scale;
    // For 6CG7 the slope is negative because that table falls as the row rises.
    double centreSlope;
};

const TubeCase tubes[] = {
    { "6BC8", FERROVOX6BC8PLATETABLE, 0.01, 17.321973207516 },
    { "6CG7", FERROVOX6CG7PLATETABLE, 0.005, -12.947769559294 },
};

struct AnchorRow
{
    int index;
    double bc8;
    double cg7;
};

// 6CG7 row 768 is not listed: it reads as the plateau value, yet the plateau
// ends at row 746 and the curve is strictly below it from 747 on (own test below).
const AnchorRow anchorRows[] = {
    { 0, -131.1282729, 61.83227815 },
    { 512, -130.535367, 61.83227815 },
    { 896, -122.6689232, 61.82980654 },
    { 960, -67.78247482, 58.09493016 },
    { 992, -29.7908405, 36.5354301 },
    { 1008, -13.85012095, 19.05314868 },
    { 1023, -0.4231063314, 0.6325241602 },
    { 1024, 0.4231063314, -0.6325241602 },
    { 1039, 12.41223962, -19.68845122 },
    { 1055, 23.78268171, -38.92652034 },
    { 1087, 42.22929516, -64.38497136 },
    { 1151, 62.50073097, -77.61232866 },
    { 1279, 68.58965463, -82.98455073 },
    { 1535, 68.6995077, -85.44768731 },
    { 2046, 68.69952736, -86.64000557 },
    { 2047, 69.82824378, -86.64116241 },
};

constexpr double cg7Plateau = 61.83227815;
// The plateau covers rows 0 to 746.
constexpr int cg7PlateauRows = 747;

// Gives the input x for which x·scale + 0.5 = row/2047, i.e. exactly on that row. For 6BC8 (scale
// 0.01), row 2047 maps to 50 and row 1023 to about −0.02443; for 6CG7, row 2047 maps to 100.
double rowInput (int row, double scale) { return (row / 2047.0 - 0.5) / scale; }

// The lookup exactly as first written down, with std::max/std::min; valid for finite x only.
double referenceLookup (const double* table, double x)
{
    // Worked example for 6BC8: at x = 0 the position is 0.5 × 2047 = 1023.5, so i = 1023 and frac
    // = 0.5, which gives the midpoint of rows 1023 and 1024. At x = 50 the position is exactly
    // 1.0, which gives row 2047, and the std::min keeps index 2048 from being read.
    double position = x * table[0] + 0.5;
    if (position > 1.0)
        position = 2047.0;
    else
        position = std::max (position, 0.0) * 2047.0;
    const int i = static_cast<int> (position);
    const double frac = position - i;
    const double* t = values (table);
    return t[i] + (t[std::min (i, 2046) + 1] - t[i]) * frac;
}

// Also pins the row count at 2048, which the hard-coded 2047 in the formulas here depends on.
TEST (TubeTables, ScaleIsStoredFirst)
{
    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        EXPECT_EQ (tube.table[0], tube.scale);
    }
    EXPECT_EQ (tubeTableSize, 2048);
}

TEST (TubeTables, AnchorRowsAreExact)
{
    EXPECT_EQ (values (FERROVOX6BC8PLATETABLE)[768], -128.9929472); // the row missing from the table
    for (const auto& row : anchorRows)
    {
        SCOPED_TRACE (row.index);
        EXPECT_EQ (values (FERROVOX6BC8PLATETABLE)[row.index], row.bc8);
        EXPECT_EQ (values (FERROVOX6CG7PLATETABLE)[row.index], row.cg7);
    }
}

// Printed to 10 significant digits, the value shows as the plateau, yet it is strictly smaller.
TEST (TubeTables, Cg7Row768ReadsAsPlateauButLiesBelowIt)
{
    const double value = values (FERROVOX6CG7PLATETABLE)[768];
    char shown[32];
    std::snprintf (shown, sizeof shown, "%.10g", value);
    EXPECT_EQ (std::string (shown), "61.83227815");
    EXPECT_LT (value, cg7Plateau);
}

// Rows 1023 and 1024 are exact negatives of each other, and zero input lands exactly halfway
// between them, so it interpolates to exactly 0 for both signed zeros.
TEST (TubeTables, CentreRowsAreSymmetricSoZeroMapsToZero)
{
    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        const double* t = values (tube.table);
        EXPECT_EQ (t[1023], -t[1024]);
        EXPECT_NE (t[1024], 0.0);
        EXPECT_EQ (lookupTubeTable (tube.table, 0.0), 0.0);
        EXPECT_EQ (lookupTubeTable (tube.table, -0.0), 0.0);
    }
}

// Silence may leave a residue far below any audible level in front of a table; up to the
// centre width it must read exactly as zero does, and a few times more must not.
TEST (TubeTables, InputsWithinTheCentreWidthReadAsZero)
{
    // The centre width is divided by the table's scale to turn it into an input level. Both signs
    // and a tiny positive value must read bit-identically to zero, while four times the width must
    // not.
    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        const double k = tube.table[0];
        const double atZero = lookupTubeTable (tube.table, 0.0);
        for (const double x : { Quill::tubeTableCentreWidth / k, -Quill::tubeTableCentreWidth / k, 1.0e-300 })
            EXPECT_EQ (lookupTubeTable (tube.table, x), atZero) << x;
        EXPECT_NE (lookupTubeTable (tube.table, 4.0 * Quill::tubeTableCentreWidth / k), atZero);
    }
}

TEST (TubeTables, Bc8NeverFalls)
{
    const double* t = values (FERROVOX6BC8PLATETABLE);
    for (int i = 0; i + 1 < tubeTableSize; ++i)
        ASSERT_LE (t[i], t[i + 1]) << "row " << i;
}

TEST (TubeTables, Cg7NeverRises)
{
    const double* t = values (FERROVOX6CG7PLATETABLE);
    for (int i = 0; i + 1 < tubeTableSize; ++i)
        ASSERT_GE (t[i], t[i + 1]) << "row " << i;
}

// Rows 0 to 746 are exactly the plateau value; every row from 747 to 2047 is strictly below it.
TEST (TubeTables, Cg7IsCutOffForTheFirst747Rows)
{
    const double* t = values (FERROVOX6CG7PLATETABLE);
    for (int i = 0; i < cg7PlateauRows; ++i)
        ASSERT_EQ (t[i], cg7Plateau) << "row " << i;
    for (int i = cg7PlateauRows; i < tubeTableSize; ++i)
        ASSERT_LT (t[i], cg7Plateau) << "row " << i;
}

// Rows 1535 to 2046 stay within the narrow saturated band between the anchor values at 1535 and
// 2046, while row 2047 lies above row 2046.
TEST (TubeTables, Bc8SaturatesAndItsLastRowStandsAbove)
{
    const double* t = values (FERROVOX6BC8PLATETABLE);
    for (int i = 1535; i <= 2046; ++i)
    {
        ASSERT_GE (t[i], 68.6995077) << "row " << i;
        ASSERT_LE (t[i], 68.69952736) << "row " << i;
    }
    EXPECT_GT (t[2047], t[2046]);
    EXPECT_GT (t[0], -131.13);
    EXPECT_LT (t[0], -131.12);
}

TEST (TubeTables, CentreSlopeGivesTheSmallSignalGain)
{
    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        for (const double h : { 0.001, 0.01, 0.02 })
        {
            // Every h stays between rows 1023 and 1024 (6BC8: 0.02 × 0.01 × 2047 ≈ 0.41 rows from
            // 1023.5), so the slope is (t[1024] − t[1023]) × 2047 × scale. For 6BC8 that is
            // 0.8462126628 × 20.47 ≈ 17.32.
            const double slope = (lookupTubeTable (tube.table, h) - lookupTubeTable (tube.table, -h)) / (2.0 * h);
            EXPECT_NEAR (slope, tube.centreSlope, 1e-9 * std::abs (tube.centreSlope)) << "h " << h;
        }
    }
}

TEST (TubeTables, LookupAtRowInputsGivesTheRow)
{
    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        const double* t = values (tube.table);
        for (const auto& row : anchorRows)
            EXPECT_NEAR (lookupTubeTable (tube.table, rowInput (row.index, tube.scale)), t[row.index], 1e-9)
                << "row " << row.index;
    }
}

TEST (TubeTables, LookupInterpolatesBetweenRows)
{
    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        const double* t = values (tube.table);
        for (const int i : { 0, 700, 960, 1023, 1100, 2046 })
        {
            const double midway = (t[i] + t[i + 1]) / 2.0;
            // An offset of half a row in input terms is 0.5/(2047·scale). Row 2046 checks the last
            // segment, which ends at row 2047.
            EXPECT_NEAR (lookupTubeTable (tube.table, rowInput (i, tube.scale) + 0.5 / (2047.0 * tube.scale)), midway,
                         1e-9)
                << "row " << i;
        }
    }
}

struct ClampCase
{
    const double* table;
    double x;
    int expectedRow;
};

// Exactly ±50 (6BC8) and ±100 (6CG7) are the range edges. The other cases lie beyond them, up to
// the largest finite double, and must return the end rows exactly.
TEST (TubeTables, LookupClampsOutsideTheCoveredRange)
{
    const double big = std::numeric_limits<double>::max();
    const ClampCase cases[] = {
        { FERROVOX6BC8PLATETABLE, -50.0, 0 },
        { FERROVOX6BC8PLATETABLE, -50.5, 0 },
        { FERROVOX6BC8PLATETABLE, -1e9, 0 },
        { FERROVOX6BC8PLATETABLE, -big, 0 },
        { FERROVOX6BC8PLATETABLE, 50.0, 2047 },
        { FERROVOX6BC8PLATETABLE, 50.5, 2047 },
        { FERROVOX6BC8PLATETABLE, 1e9, 2047 },
        { FERROVOX6BC8PLATETABLE, big, 2047 },
        { FERROVOX6CG7PLATETABLE, -100.0, 0 },
        { FERROVOX6CG7PLATETABLE, -101.0, 0 },
        { FERROVOX6CG7PLATETABLE, -1e9, 0 },
        { FERROVOX6CG7PLATETABLE, -big, 0 },
        { FERROVOX6CG7PLATETABLE, 100.0, 2047 },
        { FERROVOX6CG7PLATETABLE, 101.0, 2047 },
        { FERROVOX6CG7PLATETABLE, 1e9, 2047 },
        { FERROVOX6CG7PLATETABLE, big, 2047 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        EXPECT_EQ (lookupTubeTable (c.table, c.x), values (c.table)[c.expectedRow]);
    }
}

// NaN of either sign and −inf map to row 0, while +inf maps to row 2047. The result must always be
// a finite table value.
TEST (TubeTables, NonFiniteInputsStayOnTheTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ClampCase cases[] = {
        { FERROVOX6BC8PLATETABLE, nan, 0 },
        { FERROVOX6BC8PLATETABLE, -nan, 0 },
        { FERROVOX6BC8PLATETABLE, -inf, 0 },
        { FERROVOX6BC8PLATETABLE, inf, 2047 },
        { FERROVOX6CG7PLATETABLE, nan, 0 },
        { FERROVOX6CG7PLATETABLE, -nan, 0 },
        { FERROVOX6CG7PLATETABLE, -inf, 0 },
        { FERROVOX6CG7PLATETABLE, inf, 2047 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        const double result = lookupTubeTable (c.table, c.x);
        EXPECT_TRUE (std::isfinite (result));
        EXPECT_EQ (result, values (c.table)[c.expectedRow]);
    }
}

TEST (TubeTables, FiniteLookupIsBitIdenticalToTheStatedFormula)
{
    // The inputs include signed zeros, tiny values, the largest doubles just below the 6BC8 and
    // 6CG7 edges, a 0.007 grid from −150 to 150 that runs past both ranges, and every anchor row
    // input for both scales.
    std::vector<double> inputs = { -0.0, 0.0, 1e-300, -1e-300, 49.99999999999999, 50.0, 99.99999999999999, 100.0 };
    for (int n = -150000; n <= 150000; n += 7)
        inputs.push_back (n * 0.001);
    for (const auto& tube : tubes)
        for (const auto& row : anchorRows)
            inputs.push_back (rowInput (row.index, tube.scale));

    for (const auto& tube : tubes)
    {
        SCOPED_TRACE (tube.name);
        for (const double x : inputs)
        {
            const double expected = referenceLookup (tube.table, x);
            const double actual = lookupTubeTable (tube.table, x);
            // Compares with memcmp, so even a sign-of-zero difference fails.
            ASSERT_EQ (std::memcmp (&expected, &actual, sizeof (double)), 0) << "x " << x;
        }
    }
}

} // namespace
