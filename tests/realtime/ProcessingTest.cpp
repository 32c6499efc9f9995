// processBlock and processBlockBypassed, in both sample types and both main-bus widths, at the
// moments where work piles up on the audio thread: the first block after a preparation, after a
// restored state, after a program change, and while another thread moves the parameters.

#include "ProcessingRig.h"
#include "tests/processor/ProcessorTestSupport.h"

#include <functional>
#include <mutex>
#include <tuple>

using namespace Quill::Realtime;
using ProcessorTest::parameter;
using Quill::Control;

namespace
{
// A named procedure run on one rig; the plain function pointer keeps scenarios a constant table.
struct Scenario
{
    const char* name;
    void (*run) (ProcessingRig&);
};

// Normalised positions of every control, in parameter-index order.
using Positions = std::array<float, Quill::numControls>;

// Puts every control at the same normalised position, e.g. 0.0 for the lowest state.
Positions everyControlAt (float position)
{
    Positions positions;
    positions.fill (position);
    return positions;
}

// Moved controls take a raw value away from their default, and the rest keep their default. Each
// value is normalised and stored at its control's parameter index.
Positions positionsWhere (const std::function<bool (Quill::Control)>& moved)
{
    Positions positions;
    for (const auto& info : Quill::controlTable)
    {
        const float raw = moved (info.control) ? ProcessorTest::rawValueAwayFromDefault (info) : info.defaultValue;
        positions[(size_t) Quill::indexOf (info.control)] = Quill::normalisedValue (info.control, raw);
    }
    return positions;
}

struct NamedPositions
{
    const char* name;
    Positions positions;
};

const NamedPositions restoredStates[] = {
    // Power stays on and the side-chain unheard, so that the whole signal path runs; each has a
    // state of its own.
    { "every control moved", positionsWhere ([] (Control c) { return c != Control::power && c != Control::scListen; }) },
    { "side-chain listening", positionsWhere ([] (Control c) { return c == Control::scListen; }) },
    { "power off", positionsWhere ([] (Control c) { return c == Control::power; }) },
    { "every control at its lowest", everyControlAt (0.0f) },
    { "every control at its highest", everyControlAt (1.0f) },
};

// The positions are set on a separate processor and its saved state is returned, so the rig's
// processor sees only the restore.
juce::MemoryBlock stateWith (const Positions& positions)
{
    Quill::FerrovoxProcessor source;
    for (const auto& info : Quill::controlTable)
        parameter (source, info.control).setValueNotifyingHost (positions[(size_t) Quill::indexOf (info.control)]);
    return ProcessorTest::saveState (source);
}

// Preparing again covers an unchanged rate, higher rates and an odd 37-sample block; every group
// of blocks after a preparation is measured.
void preparations (ProcessingRig& rig)
{
    rig.prepare (44100.0);
    rig.processMeasured (3, "first blocks after the first preparation");
    rig.prepare (44100.0);
    rig.processMeasured (2, "after an unchanged preparation");
    rig.prepare (96000.0, 512);
    rig.processMeasured (2, "after a preparation at 96 kHz, every parameter sent again");
    rig.prepare (192000.0, 64);
    rig.processMeasured (2, "after a preparation at 192 kHz");
    rig.prepare (48000.0, 37);
    rig.processMeasured (2, "after a preparation for 37-sample blocks");
}

void stateRestores (ProcessingRig& rig)
{
    rig.prepare (44100.0);
    // Two unmeasured blocks first, so that the work of the first blocks after preparation is not
    // charged to the restore.
    rig.processUnmeasured (2);
    for (const auto& state : restoredStates)
    {
        ProcessorTest::restoreState (rig.processor, stateWith (state.positions));
        rig.processMeasured (3, state.name);
    }
}

void programChanges (ProcessingRig& rig)
{
    rig.prepare (48000.0);
    rig.processUnmeasured (1);
    // A bypassed start leaves the first change after the preparation to be swallowed.
    rig.processor.setCurrentProgram (0);
    // Counts down from the last program to 0. Since program 0 was set just before, each call is a
    // change whenever there is more than one program.
    for (int program = rig.processor.getNumPrograms(); --program >= 0;)
    {
        rig.processor.setCurrentProgram (program);
        EXPECT_EQ (rig.processor.getCurrentProgram(), program);
        rig.processMeasured (2, "after a program change");
    }
}

void automationFromAnotherThread (ProcessingRig& rig)
{
    rig.prepare (44100.0);
    rig.processUnmeasured (1);
    auto& p = rig.processor;
    // Steps alternate between the host-notifying setter and setParameterValue while index cycles
    // through the controls. The position is ((i*7)%11)/10, e.g. i=3 gives 1.0. The link flips
    // every 2*numControls steps, starting at step 0.
    rig.processMeasuredWhile (200, "while another thread moves the parameters", [&p] (int i) {
        const int index = i % Quill::numControls;
        const float position = (float) ((i * 7) % 11) / 10.0f;
        if (i % 2 == 0)
            parameter (p, p.getParameterId (index)).setValueNotifyingHost (position);
        else
            p.setParameterValue (index, position);
        // The link then moves MakeUp from this thread too whenever Input moves.
        if (i % (2 * Quill::numControls) == 0)
            p.inputMakeUpLink->enabled = ! p.inputMakeUpLink->enabled.load();
    });
}

const Scenario scenarios[] = {
    { "Preparations", preparations },
    { "StateRestores", stateRestores },
    { "ProgramChanges", programChanges },
    { "AutomationFromAnotherThread", automationFromAnotherThread },
};

void PrintTo (const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

using Case = std::tuple<Scenario, int, SampleType, Path>;

class RealtimeProcessing : public ::testing::TestWithParam<Case>
{};

// Builds names such as Preparations_Mono_Float_Processed.
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    const auto& [scenario, channels, type, path] = info.param;
    return std::string (scenario.name) + (channels == 1 ? "_Mono" : "_Stereo")
           + (type == SampleType::single ? "_Float" : "_Double")
           + (path == Path::processed ? "_Processed" : "_Bypassed");
}
} // namespace

TEST_P (RealtimeProcessing, AllocatesNothingAndLocksOnlyForTheMeter)
{
    // 4 scenarios, 2 widths, 2 sample types and 2 paths give 32 cases, each with a fresh rig.
    const auto& [scenario, channels, type, path] = GetParam();
    ProcessingRig rig (channels, type, path);
    // Confirms that arrange's bus layout took effect before any scenario relies on it.
    ASSERT_EQ (rig.processor.getMainBusNumInputChannels(), channels);

    scenario.run (rig);

    EXPECT_GT (rig.measuredBlocks(), 0);
    EXPECT_EQ (rig.problems(), "");
}

INSTANTIATE_TEST_SUITE_P (Scenarios, RealtimeProcessing,
                          ::testing::Combine (::testing::ValuesIn (scenarios), ::testing::Values (1, 2),
                                              ::testing::Values (SampleType::single, SampleType::twice),
                                              ::testing::Values (Path::processed, Path::bypassed)),
                          caseName);

// Without the calibration's locks every processed block would fail; with none at all it would
// prove nothing about them.
TEST (MeterGesture, TakesTheFrameworksListenerLocksAndAllocatesNothing)
{
    // Calibrated on a freshly constructed, unprepared processor.
    Quill::FerrovoxProcessor p;
    const auto locks = calibrateMeterGesture (p);
    for (const auto& tally : { locks.valueChanged, locks.valueUnchanged })
    {
        EXPECT_GE (tally.locks, 1);
        EXPECT_EQ (tally.allocations + tally.releases, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// The same judgement fails a processor that does on the audio thread what it must not.

namespace
{
// Runs the injected fault right after the base handling of each parameter change. In the judgement
// test below, the Thresh move made before the measured block is what is expected to set it off
// inside that block.
class FaultyProcessor final : public Quill::FerrovoxProcessor
{
public:
    explicit FaultyProcessor (void (*faultToUse) (FaultyProcessor&)) : fault (faultToUse) {}

    void parameterChanged (int index, float value) override
    {
        Quill::FerrovoxProcessor::parameterChanged (index, value);
        fault (*this);
    }

    void (*fault) (FaultyProcessor&);
    std::mutex ownLock;
    std::vector<float> scratch;
};

// caught says whether the rig must report a problem for this fault.
struct Fault
{
    const char* name;
    void (*inject) (FaultyProcessor&);
    bool caught;
};

// "none" shows that the Thresh move alone passes. An extra meter gesture adds locks beyond the
// calibrated profile, so it must fail.
const Fault faults[] = {
    { "none", [] (FaultyProcessor&) {}, false },
    { "a growing scratch buffer", [] (FaultyProcessor& p) { p.scratch.push_back (1.0f); }, true },
    { "a lock of its own", [] (FaultyProcessor& p) { const std::lock_guard<std::mutex> g (p.ownLock); }, true },
    { "one more meter gesture", [] (FaultyProcessor& p) {
         auto& meter = parameter (p, "Gain Reduction");
         meter.beginChangeGesture();
         meter.endChangeGesture();
     },
      true },
};
} // namespace

TEST (RealtimeJudgement, CatchesWhatAProcessorMustNotDo)
{
    for (const auto& fault : faults)
    {
        // A fresh rig for each fault, so records from one fault never reach another's report.
        ProcessingRig rig (2, SampleType::single, Path::processed, std::make_unique<FaultyProcessor> (fault.inject));
        rig.prepare (44100.0);
        // One unmeasured block takes the first-block work out of the measured one.
        rig.processUnmeasured (1);
        parameter (rig.processor, "Thresh").setValueNotifyingHost (0.25f);
        rig.processMeasured (1, fault.name);
        EXPECT_EQ (rig.problems().empty(), ! fault.caught) << fault.name << ": " << rig.problems();
    }
}
