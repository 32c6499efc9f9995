// Bit-exact regression of the whole engine: a committed input rendered with a handful of
// settings must give exactly the committed output. Any change to the arithmetic shows here.
// To record new references deliberately: FERROVOX_WRITE_FIXTURES=1 ./engine_tests --gtest_filter=Regression*

#include "EngineHarness.h"
#include "EngineProbe.h"
#include "product/Parameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using Quill::Control;
using Quill::FerrovoxDsp;

namespace
{
// The directory comes from a build-time macro; the shared input and every reference file are read
// from it, and references are written back to it.
const std::string fixtureDir = FERROVOX_FIXTURE_DIR;
// Samples per channel. input.f64 must therefore hold 2 × 4096 doubles, which is 65536 bytes,
// stored as the whole left channel followed by the whole right channel.
constexpr size_t inputLength = 4096;

// One parameter write that render() schedules against the sample clock instead of sending up
// front.
struct Change
{
    Control control;
    float value;
    size_t atSample; // applied before the block that starts at or after this sample
};

// One rendering configuration. Its name is both the gtest parameter name and the stem of its
// reference file, so each name must be unique and may use only letters, digits and underscores.
struct Setting
{
    const char* name;
    double rate;
    int blockSize;
    // When true the engine runs on float, and the input is rounded to float before it is
    // processed.
    bool useFloat;
    std::vector<Change> changes;
};

// Each row becomes one test. Changes at sample 0 apply before the first block. listen_48000 uses
// 100-sample blocks, which do not divide 4096, so its last block is short. automation_88200
// switches power off at 2048 and back on at 3072 while the engine is running.
const Setting settings[] = {
    { "default_44100", 44100.0, 512, false, {} },
    { "squeeze_44100", 44100.0, 256, false, { { Control::thresh, 0.0f, 0 }, { Control::attack, 0.0f, 0 }, { Control::release, 0.2f, 0 }, { Control::input, 0.7f, 0 } } },
    { "squeeze_44100_float", 44100.0, 256, true, { { Control::thresh, 0.0f, 0 }, { Control::attack, 0.0f, 0 }, { Control::release, 0.2f, 0 }, { Control::input, 0.7f, 0 } } },
    { "limit_dualmono_96000", 96000.0, 128, false, { { Control::mode, 1.0f, 0 }, { Control::link, 0.0f, 0 }, { Control::thresh, 0.1f, 0 }, { Control::scHigh, 0.5f, 0 }, { Control::scLow, 0.6f, 0 } } },
    { "listen_48000", 48000.0, 100, false, { { Control::scListen, 1.0f, 0 }, { Control::thresh, 0.2f, 0 }, { Control::scHigh, 0.3f, 0 }, { Control::vuMode, 0.0f, 0 } } },
    { "drive_mix_192000", 192000.0, 512, false, { { Control::input, 1.0f, 0 }, { Control::makeUp, 0.3f, 0 }, { Control::thresh, 0.3f, 0 }, { Control::mix, 0.7f, 0 }, { Control::vuMode, 2.0f, 0 } } },
    { "automation_88200", 88200.0, 64, false, { { Control::thresh, 0.0f, 0 }, { Control::attack, 1.0f, 1024 }, { Control::power, 0.0f, 2048 }, { Control::mix, 0.4f, 2560 }, { Control::power, 1.0f, 3072 } } },
};

// Returns an empty vector when the file is missing or shorter than both channels. The stream state
// is checked only once, after both reads, because a failed first read also makes the second one
// fail.
std::vector<std::vector<double>> loadInput()
{
    std::ifstream file (fixtureDir + "/input.f64", std::ios::binary);
    std::vector<std::vector<double>> input (2, std::vector<double> (inputLength));
    for (auto& ch : input)
        file.read (reinterpret_cast<char*> (ch.data()), (std::streamsize) (inputLength * sizeof (double)));
    if (! file)
        input.clear();
    return input;
}

// Output layout: for each block, its n left samples and then its n right samples, followed by
// three state values. 4096 samples in stereo gives 8195 doubles. A new harness is built on every
// call, so no state carries over from one setting to the next.
template <typename Sample>
std::vector<double> render (const Setting& setting, const std::vector<std::vector<double>>& input)
{
    EngineHarness<Sample> h;
    h.prepare (setting.rate, setting.blockSize);
    std::vector<double> result;
    for (size_t start = 0; start < inputLength; start += (size_t) setting.blockSize)
    {
        // Worked example: a change is applied in the one block whose start falls in [atSample,
        // atSample + blockSize). Block starts are spaced blockSize apart, so each change fires
        // exactly once. With atSample 150 and 100-sample blocks, the start at 100 fails the first
        // test and the start at 200 passes both.
        for (const auto& change : setting.changes)
            if (change.atSample <= start && change.atSample + (size_t) setting.blockSize > start)
                h.dsp.parameterChanged (Quill::indexOf (change.control), change.value);

        // This only matters for the last block. For listen_48000 there are 40 full blocks of 100,
        // and the final block has 4096 − 4000 = 96 samples.
        const int n = (int) std::min ((size_t) setting.blockSize, inputLength - start);
        h.setBlockLength (n);
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                h.channels[ch][(size_t) i] = (Sample) input[ch][start + (size_t) i];
        h.process (n);
        for (size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                result.push_back ((double) h.channels[ch][(size_t) i]);
    }
    // The needle and the control voltages are part of the model's state too.
    result.push_back (Quill::FerrovoxDspProbe::needleValue (h.dsp));
    result.push_back (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, 0));
    result.push_back (Quill::FerrovoxDspProbe::controlVoltage (h.dsp, 1));
    return result;
}

// Only the exact string "1" turns recording on; any other value, such as "true" or "yes", leaves
// the test in compare mode.
bool writingFixtures()
{
    const char* flag = std::getenv ("FERROVOX_WRITE_FIXTURES");
    return flag != nullptr && std::strcmp (flag, "1") == 0;
}
} // namespace

class Regression : public ::testing::TestWithParam<Setting>
{
};

// Fails if any of the 8195 values differs in even one bit from the recorded reference.
TEST_P (Regression, OutputIsBitIdenticalToTheReference)
{
    const auto& setting = GetParam();
    const auto input = loadInput();
    ASSERT_FALSE (input.empty()) << "missing " << fixtureDir << "/input.f64";

    const auto output = setting.useFloat ? render<float> (setting, input) : render<double> (setting, input);
    const std::string path = fixtureDir + "/" + setting.name + ".f64";

    // In recording mode the test writes the reference and skips, so a freshly written file is
    // never compared in the same run.
    if (writingFixtures())
    {
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (output.data()), (std::streamsize) (output.size() * sizeof (double)));
        GTEST_SKIP() << "wrote " << path;
    }

    std::ifstream file (path, std::ios::binary);
    // The buffer is sized from this run's output. A shorter file fails the assert below, while
    // extra trailing values in a longer file are ignored.
    std::vector<double> reference (output.size());
    file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (double)));
    ASSERT_TRUE (file) << "missing or short reference " << path;

    // The raw 64-bit patterns are compared rather than using ==, so 0.0 and -0.0 count as
    // different and a NaN matches only an identical NaN. The comparison stops at the first
    // mismatch and reports its index.
    for (size_t i = 0; i < output.size(); ++i)
    {
        std::uint64_t a, b;
        std::memcpy (&a, &output[i], sizeof a);
        std::memcpy (&b, &reference[i], sizeof b);
        ASSERT_EQ (a, b) << setting.name << ": first difference at value " << i << " (" << output[i] << " vs " << reference[i] << ")";
    }
}

// The gtest test name is taken from setting.name, so renaming a setting changes both the test name
// and the reference file it expects.
INSTANTIATE_TEST_SUITE_P (Engine, Regression, ::testing::ValuesIn (settings),
                          [] (const ::testing::TestParamInfo<Setting>& info) { return std::string (info.param.name); });
