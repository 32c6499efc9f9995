// What the engine does with every kind of input a host or a file can hand it. Each row states
// the promise: silence, the same output as a clean signal, or finite and bounded output with a
// clean state afterwards.

#include "EngineHarness.h"
#include "EngineProbe.h"
#include "SignalTestUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

using Quill::FerrovoxDsp;
using namespace SignalTest;

namespace
{
using Signal = std::vector<std::vector<double>>;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr size_t length = 24000;
constexpr double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double denormal = std::numeric_limits<double>::denorm_min() * 12345.0;

enum class Promise
{
    silence,   // exactly zero out, and the state of an engine that heard silence
    likeClean, // bit for bit the output of the clean signal, with zeros where input was bad
    bounded    // finite, within the bound, and a state that stays finite
};

struct BadInput
{
    std::string name;
    std::function<double (size_t)> sample; // the poisoned input, both channels
    std::function<double (size_t)> clean;  // what it must sound like (likeClean)
    Promise promise;
};

void PrintTo (const BadInput& row, std::ostream* os)
{
    *os << row.name;
}

double tone (size_t i)
{
    return 0.5 * std::sin (2.0 * M_PI * 300.0 * (double) i / rate);
}

std::vector<BadInput> badInputs()
{
    const auto constant = [] (double v) { return [v] (size_t) { return v; }; };
    const auto toneWithZeroAt = [] (size_t at) { return [at] (size_t i) { return i == at ? 0.0 : tone (i); }; };
    return {
        { "all NaN", constant (notANumber), {}, Promise::silence },
        { "all +Inf", constant (infinity), {}, Promise::silence },
        { "all -Inf", constant (-infinity), {}, Promise::silence },
        { "one NaN in a long tone", [] (size_t i) { return i == 10007 ? notANumber : tone (i); }, toneWithZeroAt (10007), Promise::likeClean },
        { "one +Inf in a long tone", [] (size_t i) { return i == 333 ? infinity : tone (i); }, toneWithZeroAt (333), Promise::likeClean },
        { "NaN every other sample", [] (size_t i) { return i % 2 ? notANumber : tone (i); },
          [] (size_t i) { return i % 2 ? 0.0 : tone (i); }, Promise::likeClean },
        { "huge finite 1e30", constant (1.0e30), {}, Promise::bounded },
        { "huge alternating 1e30", [] (size_t i) { return i % 2 ? 1.0e30 : -1.0e30; }, {}, Promise::bounded },
        { "denormals", [] (size_t i) { return i % 3 ? denormal : -denormal; }, {}, Promise::bounded },
        { "DC at full scale", constant (1.0), {}, Promise::bounded },
        { "DC at -full scale", constant (-1.0), {}, Promise::bounded },
        { "full-scale square", [] (size_t i) { return (i / 40) % 2 ? 1.0 : -1.0; }, {}, Promise::bounded },
    };
}

Signal both (const std::function<double (size_t)>& f)
{
    std::vector<double> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = f (i);
    return { s, s };
}

bool stateIsFinite (const FerrovoxDsp& dsp)
{
    for (int ch = 0; ch < 2; ++ch)
        if (! std::isfinite (Quill::FerrovoxDspProbe::controlVoltage (dsp, ch)) || ! std::isfinite (Quill::FerrovoxDspProbe::detectorState (dsp, 0, ch))
            || ! std::isfinite (Quill::FerrovoxDspProbe::detectorState (dsp, 1, ch)))
            return false;
    return std::isfinite (Quill::FerrovoxDspProbe::needleValue (dsp));
}

// The settings that show the most: heavy compression, Limit mode, everything wet.
void configure (FerrovoxDsp& dsp)
{
    dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.9f);
    dsp.parameterChanged (Quill::indexOf (Quill::Control::mode), 1.0f);
    dsp.parameterChanged (Quill::indexOf (Quill::Control::input), 0.8f);
}
} // namespace

class BadInputTest : public ::testing::TestWithParam<BadInput>
{
};

TEST_P (BadInputTest, KeepsItsPromise)
{
    const BadInput& row = GetParam();
    for (const bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        EngineHarness<double> h;
        h.prepare (rate, blockSize);
        configure (h.dsp);
        const auto out = h.run (both (row.sample), blockSize, bypassed);

        switch (row.promise)
        {
            case Promise::silence:
            {
                EngineHarness<double> quiet;
                quiet.prepare (rate, blockSize);
                configure (quiet.dsp);
                const auto expected = quiet.run (both ([] (size_t) { return 0.0; }), blockSize, bypassed);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < length; ++i)
                        ASSERT_EQ (out[ch][i], expected[ch][i]) << "channel " << ch << " sample " << i;
                for (int ch = 0; ch < 2; ++ch)
                {
                    EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, ch), Quill::FerrovoxDspProbe::controlVoltage (quiet.dsp, ch));
                    EXPECT_EQ (Quill::FerrovoxDspProbe::detectorState (h.dsp, 0, ch), Quill::FerrovoxDspProbe::detectorState (quiet.dsp, 0, ch));
                }
                break;
            }
            case Promise::likeClean:
            {
                // The output never leaves the clean signal's: zero samples until it is finite again.
                EngineHarness<double> clean;
                clean.prepare (rate, blockSize);
                configure (clean.dsp);
                const auto expected = clean.run (both (row.clean), blockSize, bypassed);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < length; ++i)
                        ASSERT_EQ (out[ch][i], expected[ch][i]) << "channel " << ch << " sample " << i;
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_EQ (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, ch), Quill::FerrovoxDspProbe::controlVoltage (clean.dsp, ch));
                break;
            }
            case Promise::bounded:
            {
                // The dry path passes the input through (delayed), so the bound is the input's
                // own size or the wet path's ceiling, whichever is larger.
                double inputPeak = 0.0;
                for (size_t i = 0; i < length; ++i)
                    inputPeak = std::max (inputPeak, std::abs (row.sample (i)));
                const double bound = std::max (16.0, 2.0 * inputPeak);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < length; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (out[ch][i])) << "channel " << ch << " sample " << i;
                        ASSERT_LE (std::abs (out[ch][i]), bound) << "channel " << ch << " sample " << i;
                    }
                break;
            }
        }
        EXPECT_TRUE (stateIsFinite (h.dsp));

        // Whatever came before, a clean tone afterwards comes out finite.
        const auto after = h.run (both (tone), blockSize, bypassed);
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < length; ++i)
                ASSERT_TRUE (std::isfinite (after[ch][i])) << "after: channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Engine, BadInputTest, ::testing::ValuesIn (badInputs()),
                          [] (const ::testing::TestParamInfo<BadInput>& info) {
                              std::string name;
                              for (const char c : info.param.name)
                                  name += c == '+'                           ? std::string ("plus")
                                          : c == '-'                         ? std::string ("minus")
                                          : std::isalnum ((unsigned char) c) ? std::string (1, c)
                                                                             : std::string ("_");
                              return name;
                          });

// Blocks of unusual length: none, longer than prepared, and an engine never prepared.
TEST (BadBlocks, ZeroLengthBlocksChangeNothing)
{
    EngineHarness<double> h, reference;
    h.prepare (rate, blockSize);
    reference.prepare (rate, blockSize);
    const auto in = both (tone);
    const auto expected = reference.run (in, blockSize);

    // Zero-length blocks between every real one.
    Signal out (2, std::vector<double> (length));
    for (size_t start = 0; start < length; start += blockSize)
    {
        h.setBlockLength (0);
        h.process (0);
        h.processBypassed (0);
        h.setBlockLength (blockSize);
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (in[ch].begin() + (long) start, blockSize, h.channels[ch].begin());
        h.process (blockSize);
        for (size_t ch = 0; ch < 2; ++ch)
            std::copy_n (h.channels[ch].begin(), blockSize, out[ch].begin() + (long) start);
    }
    EXPECT_EQ (out, expected);
}

TEST (BadBlocks, BlocksLongerThanPreparedContinueTheSameSignal)
{
    EngineHarness<double> small, large;
    small.prepare (rate, blockSize);
    large.prepare (rate, blockSize);
    const auto in = both (tone);
    // 8000 samples per block where 64 were announced: the same output as announced blocks.
    EXPECT_EQ (large.run (in, 8000), small.run (in, blockSize));
}

TEST (BadBlocks, AnUnpreparedEngineLeavesTheBufferAlone)
{
    for (const double badRate : { 0.0, -48000.0, notANumber, infinity })
    {
        SCOPED_TRACE (badRate);
        EngineHarness<double> h;
        h.prepare (badRate, blockSize);
        EXPECT_FALSE (h.dsp.isPrepared());
        for (auto& ch : h.channels)
            std::fill (ch.begin(), ch.end(), 0.25);
        h.process (blockSize);
        h.processBypassed (blockSize);
        for (const auto& ch : h.channels)
            for (const double v : ch)
                ASSERT_EQ (v, 0.25);
        h.dsp.parameterChanged (Quill::indexOf (Quill::Control::thresh), 0.5f);
        EXPECT_EQ (h.dsp.getMeterValue (0), h.dsp.getMeterValue (0));
    }
}
