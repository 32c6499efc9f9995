// The open front panel on the message thread while the audio thread processes and a host thread
// automates: the needle timer reads the meter value and the power flag that the audio thread
// writes, and a right-button drag on Input switches the link while the host moves Input. Under
// ThreadSanitizer this finds any of those values that is not an atomic; here the audio thread
// must also stay free of allocations and of locks beyond the meter's gesture with the editor open.

#include "ProcessingRig.h"
#include "tests/editor/EditorTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace Quill::Realtime;

namespace
{
struct EditorWhileProcessing : EditorTest::EditorFixture
{
    static constexpr int blocks = 200;

    // Paced like a device, so that the message thread gets its share of a busy machine.
    void processOnAudioThread (const MeterGestureLocks& meterLocks)
    {
        const int channels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        juce::AudioBuffer<float> buffer (channels, 512);
        juce::MidiBuffer midi;
        juce::Random noise (7);
        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, noise.nextFloat() - 0.5f);

            const auto tally = measure ([&] { processor->processBlock (buffer, midi); });
            const auto found = problemsWith (tally, { meterLocks.valueChanged, meterLocks.valueUnchanged });
            if (! found.empty())
                problems += "block " + std::to_string (block) + ": " + found + "\n";
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    }

    void automateOnHostThread()
    {
        for (int i = 0; ! done.load(); ++i)
        {
            parameter ("Input").setValueNotifyingHost ((float) (i % 21) / 20.0f);
            if (i % 10 == 0)
                parameter ("Power").setValueNotifyingHost ((float) ((i / 10) % 2));
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::atomic<bool> done { false };
    std::string problems;
};
} // namespace

TEST_F (EditorWhileProcessing, NeedlePowerAndLinkWhileTheAudioThreadRuns)
{
    prepare();
    makeEditor();
    showOnDesktop();
    const auto meterLocks = calibrateMeterGesture (*processor);

    std::thread audio ([&] { processOnAudioThread (meterLocks); });
    std::thread host ([&] { automateOnHostThread(); });

    const auto input = centreOf (knob ("Input"));
    int drags = 0;
    int linkedDrags = 0;
    while (! done.load())
    {
        mouse().press (input, juce::ModifierKeys::rightButtonModifier);
        runMessageLoop (45);
        linkedDrags += processor->inputMakeUpLink->enabled.load() ? 1 : 0;
        mouse().release();
        runMessageLoop (45);
        ++drags;
    }
    audio.join();
    host.join();

    EXPECT_EQ (problems, "");
    EXPECT_GT (drags, 0);
    EXPECT_EQ (linkedDrags, drags) << "the right button held on Input links it to MakeUp";
    EXPECT_FALSE (processor->inputMakeUpLink->enabled.load()) << "released after the last drag";

    // A busy machine (or a sanitizer) may delay the 41 ms timer; give it up to two seconds.
    for (int i = 0; i < 40 && needle().getValue() != processor->dsp().getMeterValue (0); ++i)
        runMessageLoop (50);
    EXPECT_EQ (needle().getValue(), processor->dsp().getMeterValue (0)) << "the needle caught up once the audio stopped";
}
