// Every argument the engine's tests pass to CorrectMath, checked against MPFR when they end: the
// engine's own results must be the correctly rounded ones on every argument it actually uses.
//
// The test executable is linked with --wrap for each function (CMakeLists.txt), so the engine's
// calls arrive here first, are recorded and go on to the real function; the product's code
// carries nothing for it. With FERROVOX_MATH_REPORT=1 the end also reports how many of the
// arguments the C library rounds differently from MPFR, and which.

#include "MpfrReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

namespace
{
// Each enumerator's value indexes both Record::arguments and checks, so a new function must go in
// at the same position in both, and functionCount must grow with it.
enum class Function
{
    exp,
    log,
    pow,
    sin,
    cos,
    cosh,
    acos,
    acosh
};
// Must equal the number of enumerators in Function. Both per-function arrays are sized by it, and
// TearDown walks exactly this many rows.
constexpr std::size_t functionCount = 8;

using Arguments = std::pair<std::uint64_t, std::uint64_t>;

// Arguments are kept as bit patterns in sets, so repeated calls with the same argument are stored
// once. Values that compare equal as doubles but differ in bits, such as -0 and +0, stay separate
// entries. The mutex covers both the inserts from wrapped calls and the final walk in TearDown.
struct Record
{
    std::mutex mutex;
    std::array<std::set<Arguments>, functionCount> arguments;
};

// A function-local static is built on first use, so a wrapped call that arrives before this file's
// other statics are initialised still finds a constructed Record.
Record& record()
{
    static Record r;
    return r;
}

// Unary calls leave y at 0.0, so each unary argument becomes one pair whose second half is that
// fixed bit pattern. pow stores both of its arguments.
void remember (Function f, double x, double y = 0.0)
{
    auto& r = record();
    const std::lock_guard<std::mutex> lock (r.mutex);
    r.arguments[(std::size_t) f].insert ({ Quill::Reference::bitsOf (x), Quill::Reference::bitsOf (y) });
}

// Rebuilds the exact double from its stored bits, so TearDown checks the very argument the engine
// passed, including its sign and any NaN payload.
double fromBits (std::uint64_t bits)
{
    double x = 0.0;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}
} // namespace

// The linker's names: __real_ is the function itself, __wrap_ what the engine's calls reach.
double realExp (double) asm("__real__ZN5Quill3DSP11CorrectMath3expEd");
double realLog (double) asm("__real__ZN5Quill3DSP11CorrectMath3logEd");
double realPow (double, double) asm("__real__ZN5Quill3DSP11CorrectMath3powEdd");
double realSin (double) asm("__real__ZN5Quill3DSP11CorrectMath3sinEd");
double realCos (double) asm("__real__ZN5Quill3DSP11CorrectMath3cosEd");
double realCosh (double) asm("__real__ZN5Quill3DSP11CorrectMath4coshEd");
double realAcos (double) asm("__real__ZN5Quill3DSP11CorrectMath4acosEd");
double realAcosh (double) asm("__real__ZN5Quill3DSP11CorrectMath5acoshEd");

double wrappedExp (double) asm("__wrap__ZN5Quill3DSP11CorrectMath3expEd");
double wrappedLog (double) asm("__wrap__ZN5Quill3DSP11CorrectMath3logEd");
double wrappedPow (double, double) asm("__wrap__ZN5Quill3DSP11CorrectMath3powEdd");
double wrappedSin (double) asm("__wrap__ZN5Quill3DSP11CorrectMath3sinEd");
double wrappedCos (double) asm("__wrap__ZN5Quill3DSP11CorrectMath3cosEd");
double wrappedCosh (double) asm("__wrap__ZN5Quill3DSP11CorrectMath4coshEd");
double wrappedAcos (double) asm("__wrap__ZN5Quill3DSP11CorrectMath4acosEd");
double wrappedAcosh (double) asm("__wrap__ZN5Quill3DSP11CorrectMath5acoshEd");

// The real function is a template argument, so each instantiation is a separate plain function
// with the unary signature the wrappers need. The argument is recorded before the call, and the
// real result is returned unchanged, so the engine sees the same values it would see without the
// wrap.
template <Function f, double (*real) (double)>
double recorded (double x)
{
    remember (f, x);
    return real (x);
}

double wrappedExp (double x) { return recorded<Function::exp, realExp> (x); }
double wrappedLog (double x) { return recorded<Function::log, realLog> (x); }
double wrappedSin (double x) { return recorded<Function::sin, realSin> (x); }
double wrappedCos (double x) { return recorded<Function::cos, realCos> (x); }
double wrappedCosh (double x) { return recorded<Function::cosh, realCosh> (x); }
double wrappedAcos (double x) { return recorded<Function::acos, realAcos> (x); }
double wrappedAcosh (double x) { return recorded<Function::acosh, realAcosh> (x); }
// Written out by hand because recorded only takes a one-argument function.
double wrappedPow (double x, double y)
{
    remember (Function::pow, x, y);
    return realPow (x, y);
}

namespace
{
using Quill::Reference::correctlyRounded;
using Quill::Reference::sameResult;

// All three callables take two doubles so that pow and the unary functions fit one row type; the
// unary rows ignore y.
struct Check
{
    const char* name;
    double (*ours) (double, double);
    double (*mpfr) (double, double);
    double (*library) (double, double);
};

// One row per function, in the order of Function.
const std::array<Check, functionCount> checks { {
    { "exp", [] (double x, double) { return realExp (x); }, [] (double x, double) { return correctlyRounded (mpfr_exp, x); }, [] (double x, double) { return std::exp (x); } },
    { "log", [] (double x, double) { return realLog (x); }, [] (double x, double) { return correctlyRounded (mpfr_log, x); }, [] (double x, double) { return std::log (x); } },
    { "pow", realPow, Quill::Reference::correctlyRoundedPow, [] (double x, double y) { return std::pow (x, y); } },
    { "sin", [] (double x, double) { return realSin (x); }, [] (double x, double) { return correctlyRounded (mpfr_sin, x); }, [] (double x, double) { return std::sin (x); } },
    { "cos", [] (double x, double) { return realCos (x); }, [] (double x, double) { return correctlyRounded (mpfr_cos, x); }, [] (double x, double) { return std::cos (x); } },
    { "cosh", [] (double x, double) { return realCosh (x); }, [] (double x, double) { return correctlyRounded (mpfr_cosh, x); }, [] (double x, double) { return std::cosh (x); } },
    { "acos", [] (double x, double) { return realAcos (x); }, [] (double x, double) { return correctlyRounded (mpfr_acos, x); }, [] (double x, double) { return std::acos (x); } },
    { "acosh", [] (double x, double) { return realAcosh (x); }, [] (double x, double) { return correctlyRounded (mpfr_acosh, x); }, [] (double x, double) { return std::acosh (x); } },
} };

class MathArgumentCheck : public ::testing::Environment
{
public:
    // Runs once, after every test has finished, so it sees each argument any test sent through the
    // engine. A mismatch between the engine's result and MPFR's adds a test failure. A mismatch
    // between the C library and MPFR is only counted, and is printed only when reporting is on.
    void TearDown() override
    {
        const char* flag = std::getenv ("FERROVOX_MATH_REPORT");
        // Reporting needs the variable to be exactly "1"; any other value, or no value, keeps the
        // output silent.
        const bool report = flag != nullptr && std::strcmp (flag, "1") == 0;
        auto& r = record();
        const std::lock_guard<std::mutex> lock (r.mutex);
        for (std::size_t f = 0; f < functionCount; ++f)
        {
            const Check& check = checks[f];
            int libraryDiffers = 0;
            for (const auto& [xBits, yBits] : r.arguments[f])
            {
                const double x = fromBits (xBits), y = fromBits (yBits);
                const double reference = check.mpfr (x, y);
                const double ours = check.ours (x, y);
                // Only pow's second argument is meaningful, so only pow prints it. The zero
                // written in its place for the other functions is dropped by the empty separator
                // and hidden from the message.
                const bool binary = f == (std::size_t) Function::pow;
                if (! sameResult (ours, reference))
                    ADD_FAILURE() << check.name << " (" << std::hexfloat << x << (binary ? ", " : "") << (binary ? y : 0.0) << ") gives " << ours << ", MPFR " << reference;
                const double library = check.library (x, y);
                if (! sameResult (library, reference))
                {
                    ++libraryDiffers;
                    if (report && binary)
                        std::printf ("math: the C library's %s (%a, %a) = %a, MPFR's %a\n", check.name, x, y, library, reference);
                    else if (report)
                        std::printf ("math: the C library's %s (%a) = %a, MPFR's %a\n", check.name, x, library, reference);
                }
            }
            if (report)
                std::printf ("math: %s, %zu arguments, the C library rounds %d differently\n", check.name, r.arguments[f].size(), libraryDiffers);
        }
    }
};

// Registering the environment at static initialisation makes it part of the run with no change to
// main; the pointer is kept only so that the call happens.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new MathArgumentCheck);
} // namespace
