// The idle path must be invisible: an engine that takes it through long silences gives the same
// output samples and needle values, bit for bit, as one that processes every sample in full.
// Each row plays music, waits in silence until the idle path is taken, changes controls inside
// the silence, is nudged by a tiny impulse and a bypassed block, and resumes music in the middle
// of a block; the silences last as long as the idle engine needs, and the full engine replays
// the same script.

#include "EngineHarness.h"
#include "EngineProbe.h"
#include "shared/dsp/DenormalMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using Quill::Control;
using Probe = Quill::FerrovoxDspProbe;

namespace
{
constexpr int defaultBlockSize = 512;
// Long enough for every row's loop to settle to the idle path; the slowest takes about 100 s.
constexpr double maxSilenceSeconds = 240.0;
// Samples still rendered once the idle path is taken, so that it runs for a while: eight blocks
// of the usual size, and at least eight blocks of any size.
constexpr int samplesInIdle = 8 * defaultBlockSize;
constexpr int minBlocksInIdle = 8;

struct ControlValue
{
    Control control;
    float value;
};

// Something that happens inside a silence once the idle path is taken: a control moves, a
// sample that is not +0 arrives, or the host prepares the engine again.
struct Event
{
    enum class Kind
    {
        change,
        arrive,
        prepareAgain,
        prepareForRate
    };

    static Event change (Control control, float value) { return { Kind::change, { control, value }, 0.0, 0.0 }; }
    static Event arrive (double sample) { return { Kind::arrive, {}, sample, 0.0 }; }
    static Event prepareAgain() { return { Kind::prepareAgain, {}, 0.0, 0.0 }; }
    static Event prepareForRate (double rate) { return { Kind::prepareForRate, {}, 0.0, rate }; }

    Kind kind;
    ControlValue setting;
    double sample;
    double rate;
};

struct Row
{
    std::string name;
    double rate;
    int channels;
    std::vector<ControlValue> settings;
    std::vector<Event> events = {};
    // More outputs than inputs; 0 for as many as `channels`.
    int inputs = 0;
    int outputs = 0;
    bool singlePrecision = false;
    bool flushToZero = true;
    // The host's block size, the same for every block of the run.
    int blockSize = defaultBlockSize;
};

std::vector<ControlValue> programSettings (std::size_t index)
{
    const auto& program = Quill::factoryPrograms[index];
    std::vector<ControlValue> settings;
    for (int i = 0; i < program.numSettings; ++i)
        settings.push_back ({ program.settings[(std::size_t) i].control, program.settings[(std::size_t) i].value });
    return settings;
}

std::vector<Row> rows()
{
    std::vector<Row> table;
    for (std::size_t p = 0; p < Quill::factoryPrograms.size(); ++p)
    {
        std::string name = Quill::factoryPrograms[p].name;
        name.erase (std::remove (name.begin(), name.end(), ' '), name.end());
        table.push_back ({ name + "_48000", 48000.0, 2, programSettings (p) });
    }
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        const std::string suffix = "_" + std::to_string ((int) rate);
        table.push_back ({ "Default" + suffix, rate, 2, {} });
        table.push_back ({ "Lim" + suffix, rate, 2, { { Control::mode, 1.0f } } });
    }
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        table.push_back ({ "DualMono_" + std::to_string ((int) rate), rate, 2, { { Control::link, 0.0f }, { Control::thresh, 0.4f } } });
    // With listen on, the side-chain low-pass is the output, and the idle path waits until it
    // rests; above 44.1 kHz it goes on moving for longer than a row can wait.
    table.push_back ({ "Listen_44100", 44100.0, 2, { { Control::scListen, 1.0f } } });
    table.push_back ({ "Mono_48000", 48000.0, 1, { { Control::thresh, 0.3f } } });
    table.push_back ({ "FourChannels_96000", 96000.0, 4, { { Control::thresh, 0.3f } } });
    table.push_back ({ "StereoUnoversampled_192000", 192000.0, 2, { { Control::thresh, 0.3f }, { Control::mode, 1.0f } } });

    const std::vector<ControlValue> compressing { { Control::thresh, 0.3f } };
    // Samples that are not +0 end the path: -0 and a denormal are processed as they are, NaN
    // as silence.
    table.push_back ({ "SamplesArriving_48000", 48000.0, 2, compressing, { Event::arrive (-0.0), Event::arrive (std::numeric_limits<double>::denorm_min()), Event::arrive (std::numeric_limits<double>::quiet_NaN()) } });
    table.push_back ({ "PreparedAgain_48000", 48000.0, 2, compressing, { Event::prepareAgain(), Event::prepareForRate (96000.0) } });
    // Controls that only glide at the output, or only move the needle.
    table.push_back ({ "PowerMixAndNeedle_48000", 48000.0, 2, compressing, { Event::change (Control::power, 0.0f), Event::change (Control::mix, 0.0f), Event::change (Control::vuMode, 0.0f), Event::change (Control::power, 1.0f) } });
    // Controls that move what the loop's recurrences are driven by, or their coefficients.
    table.push_back ({ "LoopDisturbed_48000", 48000.0, 2, compressing, { Event::change (Control::thresh, 0.05f), Event::change (Control::input, 0.9f), Event::change (Control::attack, 0.9f) } });
    // Mono in to stereo out, as the processor prepares the engine for it (its own buffers, with
    // a side-chain's channels after the main ones, are tested with the processor).
    table.push_back ({ "MonoInStereoOut_48000", 48000.0, 1, compressing, {}, 1, 2 });
    Row single { "SinglePrecision_48000", 48000.0, 2, compressing };
    single.singlePrecision = true;
    table.push_back (single);
    // The engine outside the plug-in, which always flushes denormals.
    Row denormals { "WithoutFlushToZero_48000", 48000.0, 2, compressing };
    denormals.flushToZero = false;
    table.push_back (denormals);
    // Host blocks shorter than the interpolator's history (33 samples): every silent block
    // leaves part of the history from before it.
    for (const int size : { 1, 16, 32 })
    {
        Row small { "HostBlocksOf" + std::to_string (size) + "_48000", 48000.0, 2, compressing };
        small.blockSize = size;
        table.push_back (small);
    }
    return table;
}

uint64_t hashBytes (uint64_t hash, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001b3ull; // FNV-1a
    return hash;
}

// Renders the script; with the idle path allowed it also measures how long each silence lasts,
// without it replays those lengths.
template <typename Sample>
class ScriptRun
{
public:
    ScriptRun (const Row& row, bool idleAllowed, std::vector<int> silences)
        : blockSize (row.blockSize), row (row), rate (row.rate), silenceBlocks (std::move (silences)), recording (idleAllowed)
    {
        prepare();
        Probe::allowIdlePath (harness.dsp, idleAllowed);
        applySettings();
    }

    void music (double seconds)
    {
        for (int b = 0; b < blocksFor (seconds); ++b)
        {
            fillMusic (0);
            process();
        }
    }

    // Silence until the idle path is taken and has run for a while.
    void silence()
    {
        if (! recording)
        {
            silence (silenceBlocks[nextSilence++]);
            return;
        }
        const int blocksInIdle = std::max (minBlocksInIdle, samplesInIdle / blockSize);
        int count = 0;
        int idleBlocks = 0;
        while (idleBlocks < blocksInIdle && count < blocksFor (maxSilenceSeconds))
        {
            silentBlock();
            ++count;
            idleBlocks = Probe::isIdle (harness.dsp) ? idleBlocks + 1 : 0;
        }
        reachedIdle = reachedIdle && idleBlocks == blocksInIdle;
        silenceBlocks.push_back (count);
    }

    void silence (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            silentBlock();
    }

    void change (Control control, float value) { harness.dsp.parameterChanged ((int) control, value); }

    void happen (const Event& event)
    {
        switch (event.kind)
        {
            case Event::Kind::change: change (event.setting.control, event.setting.value); break;
            case Event::Kind::arrive: impulse (blockSize / 3, event.sample); break;
            case Event::Kind::prepareAgain: prepare(); break;
            case Event::Kind::prepareForRate:
                // New settings bring every control back to its default until the processor
                // sends the user's values again, as it does after such a preparation.
                rate = event.rate;
                prepare();
                applySettings();
                break;
        }
        // Whatever it disturbs, a control or a preparation ends the idle path at once.
        if (event.kind != Event::Kind::arrive)
            leftOnEvents = leftOnEvents && ! Probe::isIdle (harness.dsp);
    }

    Quill::FerrovoxDsp& engine() { return harness.dsp; }

    void impulse (int offset, double value)
    {
        clear();
        harness.channels[0][(std::size_t) offset] = (Sample) value;
        process();
    }

    void bypassedBlock()
    {
        clear();
        harness.processBypassed (blockSize);
        record();
    }

    // Music from `offset` into a block on.
    void resume (int offset, double seconds)
    {
        fillMusic (offset);
        process();
        stillIdleAfterResume = Probe::isIdle (harness.dsp);
        music (seconds);
    }

    const int blockSize;
    std::vector<uint64_t> blockHashes;
    std::vector<int> silenceBlocks;
    bool reachedIdle = true;
    bool stillIdleAfterResume = false;
    bool leftOnEvents = true;

private:
    int blocksFor (double seconds) const { return (int) (seconds * rate) / blockSize; }

    void prepare()
    {
        harness.prepare (rate, blockSize, row.inputs > 0 ? row.inputs : row.channels, row.outputs > 0 ? row.outputs : row.channels);
    }

    void applySettings()
    {
        for (const auto& s : row.settings)
            change (s.control, s.value);
    }

    void fillMusic (int from)
    {
        for (std::size_t ch = 0; ch < harness.channels.size(); ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) (sample + i) / rate;
                const double envelope = 0.5 + 0.5 * std::sin (2.0 * M_PI * 1.3 * t);
                harness.channels[ch][(std::size_t) i] = (Sample) (i < from ? 0.0
                                                                           : envelope * (0.5 * std::sin (2.0 * M_PI * (110.0 + 40.0 * (double) ch) * t) + noise (rng)));
            }
    }

    void clear()
    {
        for (auto& ch : harness.channels)
            std::fill (ch.begin(), ch.end(), Sample (0));
    }

    void silentBlock()
    {
        clear();
        process();
    }

    void process()
    {
        harness.process (blockSize);
        record();
    }

    void record()
    {
        uint64_t hash = 0xcbf29ce484222325ull;
        for (const auto& ch : harness.channels)
            hash = hashBytes (hash, ch.data(), ch.size() * sizeof (Sample));
        const double needle = Probe::needleValue (harness.dsp);
        const double meter = harness.dsp.getMeterValue (0);
        hash = hashBytes (hash, &needle, sizeof needle);
        blockHashes.push_back (hashBytes (hash, &meter, sizeof meter));
        sample += blockSize;
    }

    const Row& row;
    double rate;
    EngineHarness<Sample> harness;
    bool recording;
    std::size_t nextSilence = 0;
    long long sample = 0;
    std::mt19937 rng { 11 };
    std::normal_distribution<double> noise { 0.0, 0.15 };
};

template <typename Sample>
void playScript (ScriptRun<Sample>& run, const Row& row)
{
    run.music (1.0);
    run.silence();
    // Controls that leave the loop at rest: the idle path is left and taken again.
    run.change (Control::makeUp, 0.62f);
    run.change (Control::vuMode, 2.0f);
    run.silence();
    for (const auto& event : row.events)
    {
        run.happen (event);
        run.silence();
    }
    // A tiny impulse, inside the block however short the host's blocks are.
    run.impulse (std::min (77, run.blockSize - 1), 1.0e-20);
    run.silence();
    run.bypassedBlock();
    run.silence();
    run.resume (std::min (run.blockSize / 2 + 13, run.blockSize - 1), 0.25);
}

template <typename Sample>
void expectTheBitsOfFullProcessing (const Row& row)
{
    const Quill::DSP::DenormalMode denormals (row.flushToZero);

    ScriptRun<Sample> idle (row, true, {});
    playScript (idle, row);
    ASSERT_TRUE (idle.reachedIdle) << "the idle path was not taken within " << maxSilenceSeconds << " s of silence";
    EXPECT_FALSE (idle.stillIdleAfterResume);
    EXPECT_TRUE (idle.leftOnEvents);

    ScriptRun<Sample> full (row, false, idle.silenceBlocks);
    playScript (full, row);
    ASSERT_EQ (full.blockHashes.size(), idle.blockHashes.size());
    for (std::size_t b = 0; b < idle.blockHashes.size(); ++b)
        ASSERT_EQ (idle.blockHashes[b], full.blockHashes[b]) << "first difference in block " << b << " of " << idle.blockHashes.size();
}

void PrintTo (const Row& row, std::ostream* os)
{
    *os << row.name;
}

class IdlePath : public ::testing::TestWithParam<Row>
{
};

TEST_P (IdlePath, GivesTheBitsOfFullProcessing)
{
    const Row& row = GetParam();
    if (row.singlePrecision)
        expectTheBitsOfFullProcessing<float> (row);
    else
        expectTheBitsOfFullProcessing<double> (row);
}

INSTANTIATE_TEST_SUITE_P (Engine, IdlePath, ::testing::ValuesIn (rows()), [] (const auto& info) { return info.param.name; });

// A loop recurrence the idle path computes alone grows past its bound: the full path takes over
// from that sample, with every state where full processing has it.
TEST (IdlePathHandover, LeavesWhereTheSideChainLowPassOutgrowsItsBound)
{
    const Quill::DSP::DenormalMode flushToZero (true);
    // Far above the 2^-60 the low-pass may reach alone, far below anything audible.
    constexpr double stray = 1.0e-12;
    constexpr int blocksAfter = 200;
    const Row row { "Default_48000", 48000.0, 2, {} };

    ScriptRun<double> idle (row, true, {});
    idle.music (1.0);
    idle.silence();
    ASSERT_TRUE (idle.reachedIdle);
    ASSERT_NE (idle.engine().idleMovingParts() & Quill::IdlePath::sideChainLowPassPart, 0) << "the low-pass must still be moving";

    ScriptRun<double> full (row, false, idle.silenceBlocks);
    full.music (1.0);
    full.silence();
    ASSERT_EQ (Probe::loopState (idle.engine()), Probe::loopState (full.engine()));

    Probe::nudgeSideChainLowPass (idle.engine(), stray);
    Probe::nudgeSideChainLowPass (full.engine(), stray);
    // The stray value moves the detector's bias: an idle path that went on alone would miss it.
    idle.silence (1);
    full.silence (1);
    EXPECT_EQ (Probe::loopState (idle.engine()), Probe::loopState (full.engine()));

    idle.silence (blocksAfter);
    full.silence (blocksAfter);
    EXPECT_EQ (Probe::loopState (idle.engine()), Probe::loopState (full.engine()));
    EXPECT_EQ (idle.blockHashes, full.blockHashes);
}

} // namespace
