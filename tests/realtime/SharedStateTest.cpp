// The message thread does everything the editor, the menu and the host do there while the audio
// thread processes: read the needle and the power lamp, switch the link, move parameters, change
// programs, save and restore the state, read the audio settings. Under ThreadSanitizer this is
// the check that every value the two threads share is an atomic; here too the audio thread must
// neither allocate nor lock beyond the meter's gesture.

#include "ProcessingRig.h"
#include "product/Dsp.h"
#include "tests/processor/ProcessorTestSupport.h"

using namespace Quill::Realtime;
using ProcessorTest::parameter;

namespace
{
volatile double seen = 0.0;

void messageThreadStep (Quill::FerrovoxProcessor& p, int i)
{
    switch (i % 8)
    {
        case 0: seen = p.dsp().getMeterValue (0); break;
        case 1:
        {
            const auto settings = p.getAudioSettings();
            seen = settings.sampleRate + settings.blockSize + settings.numInputChannels + settings.numOutputChannels;
            break;
        }
        case 2: p.inputMakeUpLink->enabled = (i / 8) % 2 == 0; break;
        case 3: parameter (p, "Input").setValueNotifyingHost ((float) (i % 17) / 16.0f); break;
        case 4: p.setParameterValue (Quill::indexOf (Quill::Control::power), (float) ((i / 8) % 2)); break;
        case 5: p.setCurrentProgram ((i / 8) % p.getNumPrograms()); break;
        case 6: ProcessorTest::restoreState (p, ProcessorTest::saveState (p)); break;
        default: seen = parameter (p, "Gain Reduction").getValue(); break;
    }
}
} // namespace

TEST (SharedState, MessageThreadWorkWhileTheAudioThreadProcesses)
{
    for (const auto path : { Path::processed, Path::bypassed })
    {
        ProcessingRig rig (2, SampleType::single, path);
        rig.prepare (44100.0);
        rig.processUnmeasured (1);
        // A restored state carries the meter's value: which of its lock profiles a block shows races.
        rig.allowEitherMeterProfile();
        auto& p = rig.processor;
        rig.processMeasuredWhile (300, "while the message thread works", [&p] (int i) { messageThreadStep (p, i); });
        EXPECT_EQ (rig.problems(), "") << (path == Path::processed ? "processed" : "bypassed");
    }
}

// With the link on, moving Input takes Input's listener lock and then MakeUp's, and moving MakeUp
// the other way round. Two threads doing both at once must not end up waiting for each other.
TEST (SharedState, BothLinkedParametersMovedFromTwoThreadsAtOnce)
{
    Quill::FerrovoxProcessor p;
    p.inputMakeUpLink->enabled = true;
    auto& input = parameter (p, "Input");
    auto& makeUp = parameter (p, "MakeUp");

    std::atomic<bool> go { false };
    std::thread host ([&] {
        while (! go.load())
        {}
        for (int i = 0; i < 300000; ++i)
            makeUp.setValueNotifyingHost ((float) (i % 101) / 100.0f);
    });
    go = true;
    for (int i = 0; i < 300000; ++i)
        input.setValueNotifyingHost ((float) (i % 89) / 88.0f);
    host.join();

    EXPECT_FALSE (p.inputMakeUpLink->updating.load());
    for (auto* moved : { &input, &makeUp })
    {
        EXPECT_GE (moved->getValue(), 0.0f);
        EXPECT_LE (moved->getValue(), 1.0f);
    }
}
