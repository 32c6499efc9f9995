#pragma once

#include "EngineParts.h"

#include <array>

namespace Quill
{

// The exact idle path. While the input is exactly +0 and the parts whose work is expensive rest
// at a bitwise fixed point, that work cannot change anything: only the parts that still move are
// computed, each until it rests too, and the results are the bits full processing gives. The
// path asks each part whether it rests under the input it is getting, moves a resting one on by
// a count of samples, and steps one that still moves through a silent sample; what still moves
// is the input stage into the interpolation history, the loop's tail (which the loop runs and
// keeps track of itself), the output stage from the constant decimated value, and the needle.
class IdlePath
{
public:
    // The parts still computed; none means a block is a constant written to the outputs. The
    // loop's are its tail's recurrences (TubeLoopTail).
    enum Part
    {
        inputStagePart = 1,
        interstagePart = interstageTail << 1,
        voltagePart = voltageTail << 1,
        sideChainLowPassPart = sideChainLowPassTail << 1,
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
            settle (parts);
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
    static constexpr int loopPartsShift = 1;
    static constexpr int loopParts = wholeTail << loopPartsShift;

    template <typename Sample>
    int runSilence (EngineParts& parts, int numSamples, const Sample* const* inputs, Sample* const* outputs) noexcept;
    template <typename Sample>
    void runSamples (EngineParts& parts, int numSamples, Sample* const* outputs) noexcept;
    template <typename Lane, typename Sample>
    void runSamplesIn (EngineParts& parts, int numSamples, Sample* const* outputs) noexcept;
    void tryEnter (EngineParts& parts) noexcept;
    void settle (EngineParts& parts) noexcept;

    bool active = false;
    bool allowed = true; // off only in tests that compare against full processing
    int moving = 0;
    double gainReduction = 0.0;
    // Each channel's decimated stage output, and the output and its reading once the output
    // stage rests.
    ChannelArray decimated {};
    bool decimatesToSilence = false;
    ChannelArray output {};
    double outputReading = 0.0;
};

} // namespace Quill
