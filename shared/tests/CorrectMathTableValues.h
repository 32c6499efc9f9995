#pragma once

// What every table of shared/dsp/CorrectMathTables.h must hold, computed with MPFR: the generator
// (GenerateCorrectMathTables.cpp) writes the header from these, and the tests compare the header
// with them entry by entry.

#include "MpfrReference.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Quill::Reference
{

// Working precision of every table: far beyond the 107 bits a double-double keeps, and beyond
// the 2560 bits of the longest word table.
constexpr mpfr_prec_t tablePrecision = 2800;

struct TableValues
{
    std::string name;
    std::string comment;
    std::string type;            // "DoubleDouble", "double" or "std::uint32_t"
    std::vector<double> doubles; // hi, lo pairs for DoubleDouble
    std::vector<std::uint32_t> words;
};

using Setter = std::function<void (mpfr_ptr)>;

// v rounded to nearest with `bits` significant bits (a double that has at most that many).
inline double roundedTo (mpfr_srcptr v, mpfr_prec_t bits)
{
    Mpfr r (bits);
    mpfr_set (r.get(), v, MPFR_RNDN);
    return mpfr_get_d (r.get(), MPFR_RNDN);
}

// Splits v into `count` doubles of the given significant bits each (the last of 53): every
// part is the rest so far rounded to nearest, so their sum is v to within the last part's ulp.
inline std::vector<double> splitInto (mpfr_srcptr v, const std::vector<mpfr_prec_t>& bits)
{
    Mpfr rest (tablePrecision);
    mpfr_set (rest.get(), v, MPFR_RNDN);
    std::vector<double> parts;
    for (const auto b : bits)
    {
        const double part = roundedTo (rest.get(), b);
        parts.push_back (part);
        mpfr_sub_d (rest.get(), rest.get(), part, MPFR_RNDN);
    }
    return parts;
}

inline void appendDoubleDouble (TableValues& table, const Setter& set)
{
    Mpfr v (tablePrecision);
    set (v.get());
    for (const double part : splitInto (v.get(), { 53, 53 }))
        table.doubles.push_back (part);
}

// The leading `count` words of the fraction of v, 0 <= v < 1.
inline std::vector<std::uint32_t> fractionWords (mpfr_srcptr v, int count)
{
    Mpfr rest (tablePrecision);
    mpfr_set (rest.get(), v, MPFR_RNDN);
    std::vector<std::uint32_t> words;
    for (int i = 0; i < count; ++i)
    {
        mpfr_mul_2ui (rest.get(), rest.get(), 32, MPFR_RNDN);
        const auto word = (std::uint32_t) mpfr_get_ui (rest.get(), MPFR_RNDZ);
        words.push_back (word);
        mpfr_sub_ui (rest.get(), rest.get(), word, MPFR_RNDN);
    }
    return words;
}

inline std::vector<TableValues> correctMathTableValues()
{
    std::vector<TableValues> tables;
    const auto pi = [] (mpfr_ptr v) { mpfr_const_pi (v, MPFR_RNDN); };
    const auto ln2 = [] (mpfr_ptr v) { mpfr_const_log2 (v, MPFR_RNDN); };

    {
        TableValues t { "expTable", "2^(j/64), j = 0..63", "DoubleDouble", {}, {} };
        for (int j = 0; j < 64; ++j)
            appendDoubleDouble (t, [j] (mpfr_ptr v) { mpfr_set_si (v, j, MPFR_RNDN); mpfr_div_ui (v, v, 64, MPFR_RNDN); mpfr_exp2 (v, v, MPFR_RNDN); });
        tables.push_back (t);
    }
    {
        // Parts of 36 bits: N · part is exact for |N| < 2^17, every N the reduction of |x| <= 746 gives.
        Mpfr v (tablePrecision);
        ln2 (v.get());
        mpfr_div_ui (v.get(), v.get(), 64, MPFR_RNDN);
        tables.push_back ({ "ln2Over64Parts", "ln 2 / 64 in parts of 36, 36 and 53 bits", "double", splitInto (v.get(), { 36, 36, 53 }), {} });
    }
    {
        TableValues t { "logTable", "-ln c for c = 128.0 / i (the double division), i = logTableFirst..182", "DoubleDouble", {}, {} };
        for (int i = 90; i <= 182; ++i)
        {
            const double c = 128.0 / i;
            appendDoubleDouble (t, [c] (mpfr_ptr v) { mpfr_set_d (v, c, MPFR_RNDN); mpfr_log (v, v, MPFR_RNDN); mpfr_neg (v, v, MPFR_RNDN); });
        }
        tables.push_back (t);
    }
    {
        // Parts of 42 bits: e · part is exact for |e| < 2^11, every binary exponent of a double.
        Mpfr v (tablePrecision);
        ln2 (v.get());
        tables.push_back ({ "ln2Parts", "ln 2 in parts of 42, 42 and 53 bits", "double", splitInto (v.get(), { 42, 42, 53 }), {} });
    }
    {
        TableValues s { "sinTable", "sin (j/64), j = 0..51", "DoubleDouble", {}, {} };
        TableValues c { "cosTable", "cos (j/64), j = 0..51", "DoubleDouble", {}, {} };
        for (int j = 0; j < 52; ++j)
        {
            appendDoubleDouble (s, [j] (mpfr_ptr v) { mpfr_set_si (v, j, MPFR_RNDN); mpfr_div_ui (v, v, 64, MPFR_RNDN); mpfr_sin (v, v, MPFR_RNDN); });
            appendDoubleDouble (c, [j] (mpfr_ptr v) { mpfr_set_si (v, j, MPFR_RNDN); mpfr_div_ui (v, v, 64, MPFR_RNDN); mpfr_cos (v, v, MPFR_RNDN); });
        }
        tables.push_back (s);
        tables.push_back (c);
    }
    {
        // Parts of 32 bits: k · part is exact for |k| < 2^21, every k of the fast reduction.
        Mpfr v (tablePrecision);
        pi (v.get());
        mpfr_div_2ui (v.get(), v.get(), 1, MPFR_RNDN);
        tables.push_back ({ "piOverTwoParts", "π/2 in parts of 32, 32, 32 and 53 bits", "double", splitInto (v.get(), { 32, 32, 32, 53 }), {} });
    }
    {
        TableValues t { "atanTable", "atan (j/64), j = 0..64", "DoubleDouble", {}, {} };
        for (int j = 0; j <= 64; ++j)
            appendDoubleDouble (t, [j] (mpfr_ptr v) { mpfr_set_si (v, j, MPFR_RNDN); mpfr_div_ui (v, v, 64, MPFR_RNDN); mpfr_atan (v, v, MPFR_RNDN); });
        tables.push_back (t);
    }
    {
        TableValues t { "piDoubleDouble", "π", "DoubleDouble", {}, {} };
        appendDoubleDouble (t, pi);
        tables.push_back (t);
    }
    {
        TableValues t { "reciprocal", "1/k, k = 0..16 (0 for k = 0)", "DoubleDouble", { 0.0, 0.0 }, {} };
        for (unsigned k = 1; k <= 16; ++k)
            appendDoubleDouble (t, [k] (mpfr_ptr v) { mpfr_set_ui (v, 1, MPFR_RNDN); mpfr_div_ui (v, v, k, MPFR_RNDN); });
        tables.push_back (t);
    }
    {
        TableValues t { "inverseFactorial", "1/k!, k = 0..16", "DoubleDouble", {}, {} };
        for (unsigned k = 0; k <= 16; ++k)
            appendDoubleDouble (t, [k] (mpfr_ptr v) { mpfr_set_ui (v, 1, MPFR_RNDN); for (unsigned i = 2; i <= k; ++i) mpfr_div_ui (v, v, i, MPFR_RNDN); });
        tables.push_back (t);
    }
    {
        Mpfr v (tablePrecision);
        ln2 (v.get());
        tables.push_back ({ "ln2Words", "ln 2 = 0.ln2Words (limbs of 32 bits, most significant first)", "std::uint32_t", {}, fractionWords (v.get(), 44) });
        pi (v.get());
        mpfr_div_2ui (v.get(), v.get(), 2, MPFR_RNDN);
        tables.push_back ({ "piOverFourWords", "π/4 = 0.piOverFourWords", "std::uint32_t", {}, fractionWords (v.get(), 44) });
        pi (v.get());
        mpfr_ui_div (v.get(), 2, v.get(), MPFR_RNDN);
        tables.push_back ({ "twoOverPiWords", "2/π = 0.twoOverPiWords", "std::uint32_t", {}, fractionWords (v.get(), 80) });
    }
    return tables;
}

} // namespace Quill::Reference
