// Flushing denormals, as the plug-in's audio callback does: a denormal operand counts as zero and
// a denormal result becomes zero of its sign (MXCSR's DAZ and FTZ on x86, FPCR's FZ on ARM, which
// covers both), in double and in single precision; the mode ends with its scope.

#include "shared/dsp/DenormalMode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
template <typename T>
std::uint64_t bitsOf (T x)
{
    static_assert (sizeof (T) <= sizeof (std::uint64_t));
    std::uint64_t bits = 0;
    std::memcpy (&bits, &x, sizeof (x));
    return bits;
}

// Operands the compiler cannot see, so that every operation runs under the mode of the moment.
template <typename T>
T opaque (T x)
{
    volatile T v = x;
    return v;
}

template <typename T>
struct Products
{
    T ofDenormalOperand;    // the smallest denormal times one
    T halfOfSmallestNormal; // a result below the normal range
    T halfOfSmallestNegativeNormal;
};

template <typename T>
Products<T> compute()
{
    const T tiny = std::numeric_limits<T>::denorm_min();
    const T smallest = std::numeric_limits<T>::min();
    return { opaque (tiny) * opaque (T (1)), opaque (smallest) * opaque (T (0.5)), opaque (-smallest) * opaque (T (0.5)) };
}

template <typename T>
void expectFlushed (const Products<T>& p)
{
    EXPECT_EQ (bitsOf (p.ofDenormalOperand), bitsOf (T (0))) << "a denormal operand counts as zero";
    EXPECT_EQ (bitsOf (p.halfOfSmallestNormal), bitsOf (T (0))) << "a denormal result becomes zero";
    EXPECT_EQ (bitsOf (p.halfOfSmallestNegativeNormal), bitsOf (-T (0))) << "of its sign";
}

template <typename T>
void expectKept (const Products<T>& p)
{
    EXPECT_EQ (bitsOf (p.ofDenormalOperand), bitsOf (std::numeric_limits<T>::denorm_min()));
    EXPECT_EQ (bitsOf (p.halfOfSmallestNormal), bitsOf (std::numeric_limits<T>::min() / T (2)));
    EXPECT_EQ (bitsOf (p.halfOfSmallestNegativeNormal), bitsOf (-std::numeric_limits<T>::min() / T (2)));
}

template <typename T>
void expectTheModes()
{
    {
        const Quill::DSP::DenormalMode flush (true);
        expectFlushed (compute<T>());
        {
            const Quill::DSP::DenormalMode keep (false);
            expectKept (compute<T>());
        }
        expectFlushed (compute<T>());
    }
    const Quill::DSP::DenormalMode keep (false);
    expectKept (compute<T>());
}
} // namespace

TEST (DenormalMode, FlushesOperandsAndResultsInDoublePrecisionForItsScope)
{
    expectTheModes<double>();
}

TEST (DenormalMode, FlushesOperandsAndResultsInSinglePrecisionForItsScope)
{
    expectTheModes<float>();
}
