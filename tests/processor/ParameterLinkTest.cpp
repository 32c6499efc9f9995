// The Input/MakeUp coupling used while the user right-drags either knob.

#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cstddef>
#include <new>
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

    // A knob drag as the editor's attachment makes it: one gesture per move.
    static void drag (juce::RangedAudioParameter& param, float to)
    {
        param.beginChangeGesture();
        param.setValueNotifyingHost (to);
        param.endChangeGesture();
    }
};

// A listener of the parameter state that records every change it is told about.
struct StateListener final : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String& id, float value) override { changes.emplace_back (id, value); }
    std::vector<std::pair<juce::String, float>> changes;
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

TEST (ParameterLink, OffMovingInputLeavesMakeUpAlone)
{
    Link l;
    Link::drag (l.input, 0.6f);
    EXPECT_EQ (l.makeUp.getValue(), 0.5f);
    Link::drag (l.makeUp, 0.1f);
    EXPECT_EQ (l.input.getValue(), 0.6f);
}

TEST (ParameterLink, OnMovesTheOtherBySameAmountTheOtherWay)
{
    const struct
    {
        const char* moved;
        float from;
        float to;
        float otherFrom;
        float otherTo;
    } cases[] = {
        { "Input", 0.5f, 0.6f, 0.5f, 0.4f }, // +4.8 dB drive, -4.8 dB make-up
        { "MakeUp", 0.5f, 0.3f, 0.5f, 0.7f },
        { "Input", 0.2f, 0.1f, 0.9f, 1.0f },
        { "MakeUp", 0.75f, 1.0f, 0.25f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Link l;
        auto& moved = juce::String (c.moved) == "Input" ? l.input : l.makeUp;
        auto& other = &moved == &l.input ? l.makeUp : l.input;
        Link::drag (moved, c.from);
        Link::drag (other, c.otherFrom);

        l.p.inputMakeUpLink->enabled = true;
        HostListener host (l.p);
        Link::drag (moved, c.to);

        EXPECT_NEAR (moved.getValue(), c.to, 1.0e-6f) << c.moved;
        EXPECT_NEAR (other.getValue(), c.otherTo, 1.0e-6f) << c.moved;

        const auto otherEvents = host.eventsFor (other.getParameterIndex());
        ASSERT_EQ (otherEvents.size(), 3u) << "one gesture for the other parameter per move";
        EXPECT_EQ (otherEvents[0].kind, HostEvent::gestureBegin);
        EXPECT_EQ (otherEvents[1].kind, HostEvent::valueChanged);
        EXPECT_NEAR (otherEvents[1].value, c.otherTo, 1.0e-6f);
        EXPECT_EQ (otherEvents[2].kind, HostEvent::gestureEnd);
        EXPECT_EQ (host.count (HostEvent::gestureBegin, moved.getParameterIndex()), 1) << "the drag's own gesture only";
        EXPECT_EQ (host.count (HostEvent::valueChanged, moved.getParameterIndex()), 1) << "the other's move does not come back";
    }
}

namespace
{
struct StopCase
{
    const char* name;
    float makeUpFrom, inputTo;   // a drag that would push MakeUp past its end
    float stop;                  // where MakeUp stays
    float inputBack, makeUpBack; // a drag back from there
};

const StopCase stopCases[] = {
    { "AtZero", 0.05f, 0.6f, 0.0f, 0.5f, 0.1f },
    { "AtOne", 0.95f, 0.3f, 1.0f, 0.4f, 0.9f },
};

struct ParameterLinkStop : ::testing::TestWithParam<StopCase>
{
};
} // namespace

TEST_P (ParameterLinkStop, TheOtherStopsAtItsEndAndComesBackFromThere)
{
    const auto& c = GetParam();
    Link l;
    Link::drag (l.makeUp, c.makeUpFrom);
    l.p.inputMakeUpLink->enabled = true;

    HostListener host (l.p);
    Link::drag (l.input, c.inputTo);
    EXPECT_EQ (l.makeUp.getValue(), c.stop);
    EXPECT_EQ (rawValue (l.p, "MakeUp"), c.stop);
    for (const auto& e : host.eventsFor (l.makeUp.getParameterIndex()))
        if (e.kind == HostEvent::valueChanged)
            EXPECT_EQ (e.value, c.stop) << "the host is never told a value past the end";

    Link::drag (l.input, c.inputBack);
    EXPECT_NEAR (l.makeUp.getValue(), c.makeUpBack, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Ends, ParameterLinkStop, ::testing::ValuesIn (stopCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ParameterLink, MovesMadeWhileOffDoNotCountWhenItIsSwitchedOn)
{
    Link l;
    // Host automation while the link is off.
    l.input.setValueNotifyingHost (0.8f);
    l.input.setValueNotifyingHost (0.2f);
    l.makeUp.setValueNotifyingHost (0.6f);

    l.p.inputMakeUpLink->enabled = true;
    Link::drag (l.input, 0.25f);
    EXPECT_NEAR (l.makeUp.getValue(), 0.55f, 1.0e-6f) << "only the drag's own 0.05 counts";
}

TEST (ParameterLink, ProgramsAndRestoredStatesAlsoUpdateWhatTheLinkLastSaw)
{
    Link l;
    l.p.prepareToPlay (44100.0, 64);
    processBlock (l.p);
    l.p.setCurrentProgram (2); // Smack: MakeUp 0.757898
    l.p.inputMakeUpLink->enabled = true;
    Link::drag (l.input, 0.6f);
    EXPECT_NEAR (l.makeUp.getValue(), 0.657898f, 1.0e-6f);
}

TEST (ParameterLink, TheLinksOwnChangeDoesNotMoveTheFirstBack)
{
    Link l;
    StateListener watcher;
    l.p.getValueTreeState().addParameterListener ("Input", &watcher);
    l.p.getValueTreeState().addParameterListener ("MakeUp", &watcher);
    l.p.inputMakeUpLink->enabled = true;

    Link::drag (l.input, 0.7f);
    ASSERT_EQ (watcher.changes.size(), 2u);
    EXPECT_EQ (watcher.changes[0].first, "Input");
    EXPECT_EQ (watcher.changes[1].first, "MakeUp");
    EXPECT_NEAR (watcher.changes[1].second, 0.3f, 1.0e-6f);
    EXPECT_EQ (l.input.getValue(), 0.7f);
    EXPECT_FALSE (l.p.inputMakeUpLink->updating.load()) << "the flag is down again after the coupled move";

    l.p.getValueTreeState().removeParameterListener ("Input", &watcher);
    l.p.getValueTreeState().removeParameterListener ("MakeUp", &watcher);
}

TEST (ParameterLink, ADestroyedLinkIsNoLongerCalled)
{
    FerrovoxProcessor p;

    // Another listener is built where the link was: had the link stayed registered, the state
    // would now call this impostor.
    alignas (std::max_align_t) unsigned char storage[std::max (sizeof (ParameterLink), sizeof (StateListener))];
    auto* link = new (storage) ParameterLink (p.getValueTreeState(), "Input", "MakeUp", ParameterLink::oppositeDirection);
    link->~ParameterLink();
    auto* impostor = new (storage) StateListener();

    parameter (p, "Input").setValueNotifyingHost (0.9f);
    parameter (p, "MakeUp").setValueNotifyingHost (0.1f);
    EXPECT_TRUE (impostor->changes.empty());
    impostor->~StateListener();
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

TEST (ParameterLink, SameDirectionAndSameValueModes)
{
    FerrovoxProcessor p;
    auto& input = parameter (p, "Input");
    auto& makeUp = parameter (p, "MakeUp");
    p.inputMakeUpLink.reset();

    {
        ParameterLink same (p.getValueTreeState(), "Input", "MakeUp", ParameterLink::sameDirection);
        same.enabled = true;
        input.setValueNotifyingHost (0.6f);
        EXPECT_NEAR (makeUp.getValue(), 0.6f, 1.0e-6f);
        makeUp.setValueNotifyingHost (0.4f);
        EXPECT_NEAR (input.getValue(), 0.4f, 1.0e-6f);
    }
    {
        makeUp.setValueNotifyingHost (0.9f);
        ParameterLink follow (p.getValueTreeState(), "Input", "MakeUp", ParameterLink::sameValue);
        follow.enabled = true;
        input.setValueNotifyingHost (0.25f);
        EXPECT_EQ (makeUp.getValue(), 0.25f);
    }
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
