// Processed and bypassed audio through the VST3 and the CLAP: the dry signal 32 samples late.
// With Mix at 0 the processed output is exactly the delayed dry input; at full mix it is not (see
// Vst3Host.FullMixReshapesAnImpulse). (The LV2's: Lv2JuceHostTest.cpp.) And in every format, a
// bypass switched on and off again gives processed audio back.

#include "HostTestSupport.h"

#include <type_traits>
#include <vector>

using namespace Quill::HostTest;

namespace
{

// Which way the audio reaches the output: processed normally with Mix at 0, through the host's
// processBlockBypassed, or through processBlock with the plug-in's bypass parameter switched on
// before preparation.
enum class Route
{
    processed,
    processBlockBypassed,
    bypassParameter
};

// One parameterised case; its name becomes the test's name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P, so it must stay a valid gtest name (letters, digits, underscores).
struct DelayCase
{
    const char* name;
    Format format;
    // Chooses both the precision the plug-in is prepared at and the Sample type run is
    // instantiated with; the test body keeps the two in step.
    bool doublePrecision;
    Route route;
};

class HostedDelay : public ::testing::TestWithParam<DelayCase>
{
protected:
    // Block 0 gets impulses at sample 10 and at 507 (blockSize - 5). With latency 32 they should
    // come out at 42 and at 539, which lies in block 1 (samples 512 to 1023), so the delay line
    // must carry audio across a block boundary.
    template <typename Sample>
    void run (const DelayCase& c)
    {
        const auto plugin = loadPlugin (c.format);
        ASSERT_NE (plugin, nullptr);

        // Set before prepareToPlay, so the prepared plug-in runs at the precision that matches the
        // Sample buffers handed to it below.
        plugin->setProcessingPrecision (c.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                          : juce::AudioProcessor::singlePrecision);
        // Bypassed at full mix: only the bypass path gives the exact delayed dry signal then.
        if (c.route == Route::processed)
            setParameter (*plugin, "Mix", 0.0f);
        // The bypass is switched on before preparation; a plug-in without a bypass parameter stops
        // the test here.
        if (c.route == Route::bypassParameter)
        {
            ASSERT_NE (plugin->getBypassParameter(), nullptr);
            plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
        }
        plugin->prepareToPlay (sampleRate, blockSize);
        // The hosted VST3 learns a latency set during preparation through its message loop.
        pumpMessages();
        // Every expected position below adds this latency, so it is checked first rather than
        // letting 1536 sample mismatches report a wrong delay.
        ASSERT_EQ (plugin->getLatencySamples(), latency);

        // Two impulses per channel, one crossing the block boundary on its way out.
        const int late = blockSize - 5;
        // A different value for each channel and impulse exposes swapped channels or reordered
        // impulses; all four are powers of two or their multiples, exact in float and double, so
        // exact equality holds.
        const Sample left[2] = { Sample (0.5), Sample (-0.25) };
        const Sample right[2] = { Sample (-0.75), Sample (0.125) };

        constexpr int numBlocks = 3;
        // Collects channels 0 and 1 over all three blocks: 3 × 512 = 1536 samples each.
        std::vector<Sample> out[2];
        for (int block = 0; block < numBlocks; ++block)
        {
            // A fresh, cleared buffer for each block; blocks 1 and 2 are silent and carry only the
            // delayed output.
            auto buffer = makeBuffer<Sample> (*plugin, blockSize);
            if (block == 0)
            {
                buffer.setSample (0, 10, left[0]);
                buffer.setSample (1, 10, right[0]);
                buffer.setSample (0, late, left[1]);
                buffer.setSample (1, late, right[1]);
            }
            juce::MidiBuffer midi;
            if (c.route == Route::processBlockBypassed)
                plugin->processBlockBypassed (buffer, midi);
            else
                plugin->processBlock (buffer, midi);
            // makeBuffer sizes the buffer to the larger of the input and output channel counts,
            // which may exceed two; only the first two channels are checked.
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    out[ch].push_back (buffer.getSample (ch, n));
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const Sample* values = ch == 0 ? left : right;
            for (int n = 0; n < numBlocks * blockSize; ++n)
            {
                // Expected: the first value at 10 + 32 = 42, the second at 507 + 32 = 539, exactly
                // zero everywhere else.
                const Sample expected = n == 10 + latency ? values[0] : (n == late + latency ? values[1] : Sample (0));
                ASSERT_EQ (out[ch][(size_t) n], expected) << "channel " << ch << " sample " << n;
            }
        }
    }
};

// Picks the Sample type from the case, so run's precision setting and buffer type agree.
TEST_P (HostedDelay, ImpulseComesOut32SamplesLate)
{
    const auto& c = GetParam();
    if (c.doublePrecision)
        run<double> (c);
    else
        run<float> (c);
}

// Twelve cases: two formats × three routes × two precisions.
INSTANTIATE_TEST_SUITE_P (Routes, HostedDelay,
                          ::testing::Values (DelayCase { "Vst3ProcessedFloat", Format::vst3, false, Route::processed },
                                             DelayCase { "Vst3ProcessedDouble", Format::vst3, true, Route::processed },
                                             DelayCase { "Vst3ProcessBlockBypassedFloat", Format::vst3, false, Route::processBlockBypassed },
                                             DelayCase { "Vst3ProcessBlockBypassedDouble", Format::vst3, true, Route::processBlockBypassed },
                                             DelayCase { "Vst3BypassParameterFloat", Format::vst3, false, Route::bypassParameter },
                                             DelayCase { "Vst3BypassParameterDouble", Format::vst3, true, Route::bypassParameter },
                                             DelayCase { "ClapProcessedFloat", Format::clap, false, Route::processed },
                                             DelayCase { "ClapProcessedDouble", Format::clap, true, Route::processed },
                                             DelayCase { "ClapProcessBlockBypassedFloat", Format::clap, false, Route::processBlockBypassed },
                                             DelayCase { "ClapProcessBlockBypassedDouble", Format::clap, true, Route::processBlockBypassed },
                                             DelayCase { "ClapBypassParameterFloat", Format::clap, false, Route::bypassParameter },
                                             DelayCase { "ClapBypassParameterDouble", Format::clap, true, Route::bypassParameter }),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---------------------------------------------------------------------------------------------

struct SwitchCase
{
    const char* name;
    Format format;
    bool doublePrecision;
};

class BypassSwitchedOff : public ::testing::TestWithParam<SwitchCase>
{
protected:
    // One block bypassed, then the switch off: the first impulse comes out exactly dry and late,
    // the second, at full mix, reshaped by the model.
    template <typename Sample>
    void run (Format format)
    {
        const auto plugin = loadPlugin (format);
        ASSERT_NE (plugin, nullptr);
        // Here the precision follows the Sample type itself, so it cannot disagree with the
        // buffers.
        plugin->setProcessingPrecision (std::is_same_v<Sample, double> ? juce::AudioProcessor::doublePrecision
                                                                       : juce::AudioProcessor::singlePrecision);
        plugin->prepareToPlay (sampleRate, blockSize);
        pumpMessages();
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);

        constexpr int impulseAt = 10;
        const Sample impulse = Sample (0.5);
        // Keeps channel 0 of each block only.
        std::vector<std::vector<Sample>> blocks;
        for (int block = 0; block < 3; ++block)
        {
            // Set between blocks, as a host's automation lands: once prepared, since the
            // framework's LV2 host forgets a bypass set before.
            bypass->setValueNotifyingHost (block == 0 ? 1.0f : 0.0f);
            auto buffer = makeBuffer<Sample> (*plugin, blockSize);
            // Impulses go into blocks 0 and 1 at sample 10; block 2 stays silent to capture what
            // follows block 1's impulse once it has been reshaped.
            if (block < 2)
                buffer.setSample (0, impulseAt, impulse);
            juce::MidiBuffer midi;
            plugin->processBlock (buffer, midi);
            blocks.emplace_back (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        // Bypassed block: 0.5 exactly at sample 42, zero elsewhere.
        for (int n = 0; n < blockSize; ++n)
            ASSERT_EQ (blocks[0][(size_t) n], n == impulseAt + latency ? impulse : Sample (0)) << "bypassed, sample " << n;

        // Blocks 1 and 2 joined into 1024 samples, compared with what a plug-in still bypassed
        // would give: only 0.5 at index 42.
        std::vector<Sample> after (blocks[1]);
        after.insert (after.end(), blocks[2].begin(), blocks[2].end());
        std::vector<Sample> dry (after.size(), Sample (0));
        dry[(size_t) (impulseAt + latency)] = impulse;
        // EXPECT rather than ASSERT, so both checks report on a failure.
        EXPECT_NE (after, dry) << "switched off again, the output is still the bypassed, dry signal";
        // A non-zero sample at 42 shows that block 1's impulse came out, whatever shape the model
        // gives it.
        EXPECT_NE (after[(size_t) (impulseAt + latency)], Sample (0)) << "switched off again, the impulse did not come out";
    }
};

TEST_P (BypassSwitchedOff, ProcessesAgain)
{
    if (GetParam().doublePrecision)
        run<double> (GetParam().format);
    else
        run<float> (GetParam().format);
}

// Five cases; LV2 runs only in single precision.
INSTANTIATE_TEST_SUITE_P (Formats, BypassSwitchedOff,
                          ::testing::Values (SwitchCase { "Vst3Float", Format::vst3, false }, SwitchCase { "Vst3Double", Format::vst3, true },
                                             SwitchCase { "ClapFloat", Format::clap, false }, SwitchCase { "ClapDouble", Format::clap, true },
                                             SwitchCase { "Lv2Float", Format::lv2, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
