#pragma once

// The product processor driven as a host drives it: set up and changed from the test's own
// (message) thread, processed on an audio thread of its own, with every block measured by the
// probe and judged against the locks that the host meter's change gesture takes by design.

#include "Probe.h"
#include "product/Processor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Quill::Realtime
{

enum class SampleType
{
    single,
    twice
};
enum class Path
{
    processed,
    bypassed
};

inline void PrintTo (SampleType type, std::ostream* out) { *out << (type == SampleType::single ? "float" : "double"); }
inline void PrintTo (Path path, std::ostream* out) { *out << (path == Path::processed ? "processed" : "bypassed"); }

// The locks of the meter's gesture called outside processing: the framework's listener lock of
// the parameter, plus the value tree state's listener-list lock when the value differs from the
// one the state last heard.
struct MeterGestureLocks
{
    Tally valueChanged;
    Tally valueUnchanged;
};

MeterGestureLocks calibrateMeterGesture (FerrovoxProcessor& processor);

class ProcessingRig
{
public:
    ProcessingRig (int mainChannels, SampleType, Path,
                   std::unique_ptr<FerrovoxProcessor> processorToUse = std::make_unique<FerrovoxProcessor>());
    ~ProcessingRig();

    void prepare (double sampleRate, int blockSize = 256);

    // Each block on a new audio thread, measured on its own.
    void processMeasured (int numBlocks, const char* when);
    void processUnmeasured (int numBlocks);

    // The same while this (message) thread calls `step` with 0, 1, 2, ... until the blocks are done.
    void processMeasuredWhile (int numBlocks, const char* when, std::function<void (int)> step);

    // Lets the blocks take either of the meter's lock profiles: for when the message thread sets
    // the meter too (a restored state carries it), so that whether a block changes its value races.
    void allowEitherMeterProfile() { meterRaces = true; }

    // Everything every measured block did wrong, with the block's number and occasion.
    std::string problems() const;
    int measuredBlocks() const { return (int) records.size(); }

    FerrovoxProcessor& processor;
    const MeterGestureLocks meterLocks;

private:
    struct Record
    {
        const char* when;
        std::string problems;
    };

    static MeterGestureLocks arrange (FerrovoxProcessor&, int mainChannels);
    void processOne (bool measured, const char* when);
    template <typename Sample>
    Tally runBlock (juce::AudioBuffer<Sample>& buffer, bool measured);
    std::vector<Tally> allowedFor (float meterBefore, float meterAfter) const;

    std::unique_ptr<FerrovoxProcessor> owned;
    const SampleType sampleType;
    const Path path;
    bool meterRaces = false;
    juce::AudioBuffer<float> floatBuffer;
    juce::AudioBuffer<double> doubleBuffer;
    juce::MidiBuffer midi;
    juce::Random noise { 0x5eed };
    std::vector<Record> records;
};

} // namespace Quill::Realtime
