// The Input/MakeUp coupling used while the user right-drags either knob. How a link moves the
// other parameter is the library's (shared/tests/ParameterLinkTest.cpp); here, the product's link.

#include "ProcessorTestSupport.h"

#include <thread>
#include <type_traits>

using namespace ProcessorTest;
using Quill::FerrovoxProcessor;
using Quill::ParameterLink;

namespace
{
struct Link
{
    FerrovoxProcessor p;
    juce::RangedAudioParameter& input = parameter (p, "Input");
    juce::RangedAudioParameter& makeUp = parameter (p, "MakeUp");
};
} // namespace

TEST (ParameterLink, IsCreatedOffInOppositeModeBetweenInputAndMakeUp)
{
    FerrovoxProcessor p;
    ASSERT_NE (p.inputMakeUpLink, nullptr);
    EXPECT_FALSE (p.inputMakeUpLink->enabled.load());
    EXPECT_FALSE (p.inputMakeUpLink->updating.load());
    static_assert (std::is_same_v<decltype (ParameterLink::enabled), std::atomic<bool>>);
    static_assert (std::is_same_v<decltype (ParameterLink::updating), std::atomic<bool>>);
    static_assert (std::atomic<bool>::is_always_lock_free);
}

TEST (ParameterLink, ProgramsAndRestoredStatesAlsoUpdateWhatTheLinkLastSaw)
{
    Link l;
    l.p.prepareToPlay (44100.0, 64);
    processBlock (l.p);
    l.p.setCurrentProgram (2); // Smack: MakeUp 0.757898
    l.p.inputMakeUpLink->enabled = true;
    dragInOneGesture (l.input, 0.6f);
    EXPECT_NEAR (l.makeUp.getValue(), 0.657898f, 1.0e-6f);
}

TEST (ParameterLink, TheProcessorsLinkCanBeDeletedBeforeTheParameters)
{
    FerrovoxProcessor p;
    p.inputMakeUpLink.reset();
    StateListener watcher;
    p.getValueTreeState().addParameterListener ("Input", &watcher);
    parameter (p, "Input").setValueNotifyingHost (0.9f);
    EXPECT_EQ (watcher.changes.size(), 1u);
    EXPECT_EQ (parameter (p, "MakeUp").getValue(), 0.5f);
    p.getValueTreeState().removeParameterListener ("Input", &watcher);

    // A new link on the same state starts from the values it finds.
    {
        ParameterLink relinked (p.getValueTreeState(), "Input", "MakeUp", ParameterLink::oppositeDirection);
        relinked.enabled = true;
        parameter (p, "Input").setValueNotifyingHost (0.8f);
        EXPECT_NEAR (parameter (p, "MakeUp").getValue(), 0.6f, 1.0e-6f);
    }
    parameter (p, "Input").setValueNotifyingHost (0.5f);
    EXPECT_NEAR (parameter (p, "MakeUp").getValue(), 0.6f, 1.0e-6f);
}

// The editor switches the link on the message thread while automation moves the parameters on
// another; this only has to stay consistent and free of data races (see a thread-sanitizer build).
TEST (ParameterLink, SwitchingWhileAnotherThreadMovesTheParameters)
{
    FerrovoxProcessor p;
    auto& input = parameter (p, "Input");
    std::atomic<bool> done { false };
    std::thread automation ([&] {
        for (int i = 0; i < 2000; ++i)
            input.setValueNotifyingHost ((float) (i % 100) / 100.0f);
        done = true;
    });
    while (! done.load())
        p.inputMakeUpLink->enabled = ! p.inputMakeUpLink->enabled.load();
    automation.join();

    const float makeUp = parameter (p, "MakeUp").getValue();
    EXPECT_GE (makeUp, 0.0f);
    EXPECT_LE (makeUp, 1.0f);
    EXPECT_FALSE (p.inputMakeUpLink->updating.load());
}
