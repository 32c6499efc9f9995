// Writes the engine's math (shared/dsp/Math.h) on a fixed set of pseudo-random arguments per
// function, as records of arguments and result bits, so that a build for another platform can be
// compared with Linux's byte for byte (tests/windows/math_matches_linux.py).
//
// usage: math_bits OUTPUT_FILE

#include "shared/dsp/Math.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
namespace Math = Quill::DSP::Math;

// Arguments per function per range below: every range of each function gets this many.
constexpr int argumentsPerRange = 50000;

struct Random
{
    uint64_t state = 0x9e3779b97f4a7c15u;

    uint64_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Uniform in [low, high), 53 random bits.
    double between (double low, double high) noexcept
    {
        return low + (high - low) * (double) (next() >> 11) * 0x1p-53;
    }
    // Any finite positive double: every exponent equally likely.
    double anyPositive() noexcept
    {
        for (;;)
        {
            uint64_t bits = next() & 0x7fffffffffffffffu;
            double x;
            std::memcpy (&x, &bits, sizeof x);
            if (x > 0.0 && x < 0x1p1023)
                return x;
        }
    }
};

struct Range
{
    double low, high;
};

// What the engine and the text of its controls call: filter corners and window terms from the
// trigonometric functions, time constants from exp, control laws from exp, log and pow; beside
// them each function's whole useful domain.
struct Unary
{
    const char* name;
    double (*function) (double);
    Range ranges[3];
};

const Unary unaries[] = {
    { "exp", Math::exp, { { -1.0, 0.0 }, { -40.0, 40.0 }, { -745.0, 709.0 } } },
    { "log", Math::log, { { 0.5, 2.0 }, { 1.0e-6, 1.0e6 }, { 0.0, 0.0 } } },
    { "sin", Math::sin, { { 0.0, 3.2 }, { -100.0, 100.0 }, { -1.0e9, 1.0e9 } } },
    { "cos", Math::cos, { { 0.0, 3.2 }, { -100.0, 100.0 }, { -1.0e9, 1.0e9 } } },
    { "acos", Math::acos, { { -1.0, 1.0 }, { 0.9, 1.0 }, { -1.0, -0.9 } } },
    { "cosh", Math::cosh, { { -1.0, 1.0 }, { -30.0, 30.0 }, { -710.0, 710.0 } } },
    { "acosh", Math::acosh, { { 1.0, 1.1 }, { 1.0, 10.0 }, { 1.0, 1.0e12 } } },
};

void write (std::FILE* out, double value)
{
    std::fwrite (&value, sizeof value, 1, out);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: math_bits OUTPUT_FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen (argv[1], "wb");
    if (out == nullptr)
    {
        std::perror (argv[1]);
        return 1;
    }

    Random random;
    for (const auto& f : unaries)
        for (const auto& range : f.ranges)
            for (int i = 0; i < argumentsPerRange; ++i)
            {
                // A range of 0 to 0 stands for any positive double.
                const double x = range.high > range.low ? random.between (range.low, range.high) : random.anyPositive();
                write (out, x);
                write (out, f.function (x));
            }

    // pow: decibels to gain (10^(dB/20)), the text's powers of ten, and bases and exponents at large.
    for (int i = 0; i < argumentsPerRange; ++i)
    {
        const double pairs[][2] = {
            { 10.0, random.between (-6.0, 6.0) },
            { 10.0, (double) (int) random.between (-12.0, 12.0) },
            { random.between (0.0, 100.0), random.between (-30.0, 30.0) },
        };
        for (const auto& p : pairs)
        {
            write (out, p[0]);
            write (out, p[1]);
            write (out, Math::pow (p[0], p[1]));
        }
    }
    return std::fclose (out) == 0 ? 0 : 1;
}
