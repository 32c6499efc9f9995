#pragma once

#include "EngineParts.h"

#include <array>

namespace Quill
{

// The exact idle path. While the input is exactly +0 and the loop, the interpolation and
// decimation histories and the controls rest at a bitwise fixed point, the loop's work cannot
// change anything: only the parts that still move are computed, each until it rests too, and
// the results are the bits full processing gives. What still moves: the loop's three
// recurrences that feed only themselves while they are small (each half's interstage high-pass,
// the control voltage and, with listen off, the side-chain low-pass), computed with the loop's
// own steps and held to their bounds; the input stage into the interpolation history; the
// output stage from the constant decimated value; the needle.
class IdlePath
{
public:
    // The parts still computed; none means a block is a constant written to the outputs.
    enum Part
    {
        inputStagePart = 1,
        interstagePart = 2,
        voltagePart = 4,
        sideChainLowPassPart = 8,
        outputStagePart = 16,
        needlePart = 32
    };

    // One block: its silent start on the idle path while that is taken, the rest through
    // `fullPath (start)`; after that, whether the next block may take the path.
    template <typename Sample, typename FullPath>
    void process (EngineParts& parts, int numSamples, const Sample* const* inputs, Sample* const* outputs, FullPath&& fullPath) noexcept
    {
        const int start = active ? runSilence (parts, numSamples, inputs, outputs) : 0;
        if (start == numSamples)
        {
            updateMovingParts (parts);
            return;
        }
        leave();
        fullPath (start);
        tryEnter (parts);
    }

    // Whatever disturbs what the path rests on (a control, a bypassed block, a reset) ends it;
    // the end of the next processed block looks again.
    void leave() noexcept { active = false; }

    bool isActive() const noexcept { return active; }
    int movingParts() const noexcept { return moving; }

private:
    friend struct FerrovoxDspProbe;

    using ChannelArray = std::array<double, maxEngineChannels>;
    using LoopStates = std::array<TubeLoop::State, maxEngineChannels>;
    static constexpr int loopTailParts = interstagePart | voltagePart | sideChainLowPassPart;

    template <typename Sample>
    int runSilence (EngineParts& parts, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void runSamples (EngineParts& parts, int numSamples, Sample* const* outputs) noexcept;
    template <typename Lane, typename Sample>
    void runSamplesIn (EngineParts& parts, int numSamples, Sample* const* outputs) noexcept;
    int advanceLoopTail (EngineParts& parts, int numSamples) noexcept;
    bool runLoopTail (EngineParts& parts, int numSamples) noexcept;
    template <int Channels>
    bool runLoopTailFor (EngineParts& parts, int first, int numSamples) noexcept;
    template <int Channels, int Moving>
    bool runLoopTailOf (EngineParts& parts, int first, int numSamples) noexcept;

    void tryEnter (EngineParts& parts) noexcept;
    bool onlyTailMoves (const EngineParts& parts, const TubeLoopControls& controls, const LoopStates& next, const ChannelArray& stageOutput) noexcept;
    void updateMovingParts (EngineParts& parts) noexcept;

    bool active = false;
    bool allowed = true; // off only in tests that compare against full processing
    int moving = 0;
    double gainReduction = 0.0;
    // The loop's drive of its recurrences, each channel's decimated stage output, and the
    // output and its reading once the output stage rests.
    std::array<TubeLoopDrive<double>, maxEngineChannels> drives {};
    ChannelArray decimated {};
    bool decimatesToSilence = false;
    ChannelArray output {};
    double outputReading = 0.0;
};

} // namespace Quill
