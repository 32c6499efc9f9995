// The idle path through the processor's own path: the buffer a host hands over holds the
// side-chain's channels after the main ones, or fewer inputs than outputs, and the engine is told
// only the main inputs. A processor whose engine takes the idle path through long silences must
// give the bits of one whose engine processes every sample in full.

#include "ProcessorTestSupport.h"
#include "tests/engine/EngineProbe.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

using namespace ProcessorTest;
using Set = juce::AudioChannelSet;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Cap on one silence: 120 seconds of blocks, (120 × 48000) / 512 = 11250 blocks, so a recording
// run that never idles still ends.
constexpr int maxSilentBlocks = (int) (120.0 * rate) / blockSize;
// The number of consecutive idle blocks that ends a silence while recording.
constexpr int blocksInIdle = 8;

struct LayoutCase
{
    const char* id;
    const char* name;
    Set in;
    Set out;
    Set sideChain;
};

const LayoutCase layouts[] = {
    { "StereoWithSideChain", "stereo with a stereo side-chain", Set::stereo(), Set::stereo(), Set::stereo() },
    { "MonoToStereoWithSideChain", "mono to stereo with a stereo side-chain", Set::mono(), Set::stereo(), Set::stereo() },
    { "MonoToStereo", "mono to stereo", Set::mono(), Set::stereo(), Set::disabled() },
};

// The processor hands out its engine only as const. The cast gives a mutable engine for the probe
// and isIdle. dynamic_cast on a reference throws std::bad_cast if the engine is of another type.
Quill::FerrovoxDsp& engineOf (Quill::BaseProcessor& p)
{
    return const_cast<Quill::FerrovoxDsp&> (dynamic_cast<const Quill::FerrovoxDsp&> (p.dsp()));
}

// Plays one processor through a script and keeps a hash of each output block. A recording run sets
// each silence's length by watching the engine go idle, and a replay run takes those lengths, so
// both runs see the same input sample for sample.
class ProcessorRun
{
public:
    ProcessorRun (const LayoutCase& layout, bool idleAllowed, std::vector<int> silences)
        : silenceBlocks (std::move (silences)), recording (idleAllowed)
    {
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add (layout.in);
        buses.inputBuses.add (layout.sideChain);
        buses.outputBuses.add (layout.out);
        EXPECT_TRUE (processor.setBusesLayout (buses)) << layout.name;
        // Double precision is needed because the buffer passed to processBlock is an
        // AudioBuffer<double>.
        processor.setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        processor.prepareToPlay (rate, blockSize);
        Quill::FerrovoxDspProbe::allowIdlePath (engineOf (processor), idleAllowed);
        parameter (processor, "Thresh").setValueNotifyingHost (0.3f);
        mainInputs = layout.in.size();
        // One buffer serves inputs and outputs, so it takes the larger count. With a side-chain,
        // the inputs include its channels after the main ones.
        buffer.setSize (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
    }

    // Music into the main inputs from `from` on; the side-chain always carries music.
    void block (int from)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) (sample + i) / rate;
                // A swelling tone per channel plus noise. The noise is drawn for every sample,
                // silenced ones too, so the seeded generator stays in step across both runs.
                const double music = (0.5 + 0.5 * std::sin (8.0 * t)) * (0.5 * std::sin (2.0 * M_PI * (110.0 + 40.0 * ch) * t) + noise (rng));
                // Main-input samples before `from` are zeroed: from = blockSize silences a whole
                // block and 0 silences none. The side-chain channels are never zeroed.
                buffer.setSample (ch, i, (ch < mainInputs && i < from) ? 0.0 : music);
            }
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        // Every byte of every output sample is folded into a 64-bit hash by xor then multiply, so
        // a single changed bit almost surely changes the block's hash.
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const double x = buffer.getSample (ch, i);
                unsigned char bytes[sizeof x];
                std::memcpy (bytes, &x, sizeof x);
                for (const unsigned char b : bytes)
                    hash = (hash ^ b) * 0x100000001b3ull;
            }
        hashes.push_back (hash);
        sample += blockSize;
    }

    void music (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            block (0);
    }

    // Silence until the engine has been on the idle path for a while, or as long as recorded.
    void silence()
    {
        // Replay plays exactly the number of silent blocks recorded for this silence, in order.
        if (! recording)
        {
            for (int b = 0; b < silenceBlocks[next]; ++b)
                block (blockSize);
            ++next;
            return;
        }
        int count = 0, idleBlocks = 0;
        while (idleBlocks < blocksInIdle && count < maxSilentBlocks)
        {
            block (blockSize);
            ++count;
            // The count restarts whenever the engine leaves idle, so only an unbroken run of
            // blocksInIdle blocks ends the silence.
            idleBlocks = engineOf (processor).isIdle() ? idleBlocks + 1 : 0;
        }
        // Stays true only if every silence ended on the idle run rather than at the cap.
        reachedIdle = reachedIdle && idleBlocks == blocksInIdle;
        silenceBlocks.push_back (count);
    }

    Quill::FerrovoxProcessor processor;
    juce::AudioBuffer<double> buffer;
    std::vector<uint64_t> hashes;
    std::vector<int> silenceBlocks;
    bool reachedIdle = true;

private:
    bool recording;
    std::size_t next = 0;
    int mainInputs = 0;
    long long sample = 0;
    std::mt19937 rng { 17 };
    std::normal_distribution<double> noise { 0.0, 0.15 };
};

// Both runs play music, a silence, a parameter change while the engine is idle, another silence,
// then a block whose main inputs start at sample 263 (512 / 2 + 7), and more music.
void playScript (ProcessorRun& run)
{
    run.music (100);
    run.silence();
    parameter (run.processor, "MakeUp").setValueNotifyingHost (0.6f);
    run.silence();
    run.block (blockSize / 2 + 7);
    run.music (20);
}
} // namespace

class IdlePathInTheProcessor : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (IdlePathInTheProcessor, GivesTheBitsOfFullProcessingForEveryBuffer)
{
    const LayoutCase& layout = GetParam();
    ProcessorRun idle (layout, true, {});
    playScript (idle);
    ASSERT_TRUE (idle.reachedIdle);

    // Replays the recorded silence lengths with the idle path off, so any hash difference comes
    // from the idle path itself.
    ProcessorRun full (layout, false, idle.silenceBlocks);
    playScript (full);
    ASSERT_EQ (idle.hashes.size(), full.hashes.size());
    for (std::size_t b = 0; b < idle.hashes.size(); ++b)
        ASSERT_EQ (idle.hashes[b], full.hashes[b]) << "first difference in block " << b << " of " << idle.hashes.size();
}

INSTANTIATE_TEST_SUITE_P (Layouts, IdlePathInTheProcessor, ::testing::ValuesIn (layouts),
                          [] (const ::testing::TestParamInfo<LayoutCase>& layoutInfo) { return std::string (layoutInfo.param.id); });
