// What a correctly rounded function costs per call beside the C library's, on the arguments the
// engine passes; and, for scale, what a preparation of the engine costs (its filter and window
// designs, time constants and control laws, with the C library's functions).

#include "product/Dsp.h"
#include "shared/dsp/CorrectMath.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
namespace CM = Quill::DSP::CorrectMath;

constexpr int argumentCount = 1024;

// Uniform arguments in [low, high], the same every run.
std::vector<double> arguments (double low, double high)
{
    std::mt19937_64 engine (1);
    std::uniform_real_distribution<double> draw (low, high);
    std::vector<double> values (argumentCount);
    for (auto& v : values)
        v = draw (engine);
    return values;
}

void perCall (benchmark::State& state, double (*function) (double), double low, double high)
{
    const auto values = arguments (low, high);
    for (auto _ : state)
        for (const double x : values)
            benchmark::DoNotOptimize (function (x));
    state.SetItemsProcessed (state.iterations() * argumentCount);
}

double libraryExp (double x) { return std::exp (x); }
double libraryLog (double x) { return std::log (x); }
double libraryPowOfTen (double x) { return std::pow (10.0, x); }
double librarySin (double x) { return std::sin (x); }
double libraryCos (double x) { return std::cos (x); }
double libraryCosh (double x) { return std::cosh (x); }
double libraryAcos (double x) { return std::acos (x); }
double libraryAcosh (double x) { return std::acosh (x); }
double powOfTen (double x) { return CM::pow (10.0, x); }

// The engine's ranges: time constants and control laws, quantities read back, gains in
// decibels / 20, filter and window angles, Chebyshev arguments.
BENCHMARK_CAPTURE (perCall, exp, CM::exp, -5.0, 5.0);
BENCHMARK_CAPTURE (perCall, exp_library, libraryExp, -5.0, 5.0);
BENCHMARK_CAPTURE (perCall, log, CM::log, 1.0e-3, 1.0e4);
BENCHMARK_CAPTURE (perCall, log_library, libraryLog, 1.0e-3, 1.0e4);
BENCHMARK_CAPTURE (perCall, pow10, powOfTen, -3.0, 1.2);
BENCHMARK_CAPTURE (perCall, pow10_library, libraryPowOfTen, -3.0, 1.2);
BENCHMARK_CAPTURE (perCall, sin, CM::sin, -200.0, 200.0);
BENCHMARK_CAPTURE (perCall, sin_library, librarySin, -200.0, 200.0);
BENCHMARK_CAPTURE (perCall, cos, CM::cos, -200.0, 200.0);
BENCHMARK_CAPTURE (perCall, cos_library, libraryCos, -200.0, 200.0);
BENCHMARK_CAPTURE (perCall, cosh, CM::cosh, 0.0, 9.0);
BENCHMARK_CAPTURE (perCall, cosh_library, libraryCosh, 0.0, 9.0);
BENCHMARK_CAPTURE (perCall, acos, CM::acos, -1.0, 1.0);
BENCHMARK_CAPTURE (perCall, acos_library, libraryAcos, -1.0, 1.0);
BENCHMARK_CAPTURE (perCall, acosh, CM::acosh, 1.0, 4000.0);
BENCHMARK_CAPTURE (perCall, acosh_library, libraryAcosh, 1.0, 4000.0);

// Alternating rates, so that every preparation designs everything again: 4x and 2x oversampling.
void preparation (benchmark::State& state)
{
    Quill::FerrovoxDsp dsp;
    bool low = false;
    for (auto _ : state)
    {
        low = ! low;
        dsp.prepareToPlay (low ? 44100.0 : 88200.0, 512, 2, 2);
    }
}
BENCHMARK (preparation)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
