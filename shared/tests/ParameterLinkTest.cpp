// Two parameters coupled so that moving one moves the other, on a processor with two knobs
// "First" and "Second" linked in the opposite direction, as a product links drive and make-up.

#include "TestSupport.h"

#include "shared/base_processor/ParameterLink.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

using namespace TestSupport;
using Quill::ParameterLink;

namespace
{
// A stereo processor with two float parameters defaulting to 0.5 and an opposite-direction link
// between them, made in createParameters; the link starts disabled.
class PairProcessor final : public Quill::BaseProcessor
{
public:
    PairProcessor()
        : BaseProcessor (BusesProperties()
                             .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                         "Pair")
    {
        setDsp (std::make_unique<TestProduct::RecordingEngine> (log, 0.0));
        initialise();
    }

    void createParameters() override
    {
        const auto text = [] (float v, int) { return juce::String (v, 3); };
        const auto value = [] (const juce::String& t) { return t.getFloatValue(); };
        createFloatParameter (0, "First", 0.5f, text, value, true);
        createFloatParameter (1, "Second", 0.5f, text, value, true);
        link = std::make_unique<ParameterLink> (getValueTreeState(), "First", "Second", ParameterLink::oppositeDirection);
    }

    TestProduct::CallLog log;
    std::unique_ptr<ParameterLink> link;
};

struct Link
{
    PairProcessor p;
    // Members initialise in declaration order, so p is fully constructed before these lookups run.
    juce::RangedAudioParameter& first = parameter (p, "First");
    juce::RangedAudioParameter& second = parameter (p, "Second");
};
} // namespace

TEST (ParameterLink, IsCreatedOffWithItsFlagsAtomic)
{
    PairProcessor p;
    EXPECT_FALSE (p.link->enabled.load());
    EXPECT_FALSE (p.link->updating.load());
    static_assert (std::is_same_v<decltype (ParameterLink::enabled), std::atomic<bool>>);
    static_assert (std::is_same_v<decltype (ParameterLink::updating), std::atomic<bool>>);
    // Lock-free atomics let the flags be read and written from any thread without taking a lock.
    static_assert (std::atomic<bool>::is_always_lock_free);
}

TEST (ParameterLink, OffMovingOneLeavesTheOtherAlone)
{
    Link l;
    dragInOneGesture (l.first, 0.6f);
    EXPECT_EQ (l.second.getValue(), 0.5f);
    dragInOneGesture (l.second, 0.1f);
    EXPECT_EQ (l.first.getValue(), 0.6f);
}

TEST (ParameterLink, OnMovesTheOtherBySameAmountTheOtherWay)
{
    // Each case moves one parameter by a delta and expects the other to move by minus that delta;
    // for example, First going from 0.2 to 0.1 sends Second from 0.9 to 1.0.
    const struct
    {
        const char* moved;
        float from;
        float to;
        float otherFrom;
        float otherTo;
    } cases[] = {
        { "First", 0.5f, 0.6f, 0.5f, 0.4f },
        { "Second", 0.5f, 0.3f, 0.5f, 0.7f },
        { "First", 0.2f, 0.1f, 0.9f, 1.0f },
        { "Second", 0.75f, 1.0f, 0.25f, 0.0f },
    };
    for (const auto& c : cases)
    {
        Link l;
        auto& moved = juce::String (c.moved) == "First" ? l.first : l.second;
        auto& other = &moved == &l.first ? l.second : l.first;
        // Starting values are set while the link is off, so they do not couple. The listener is
        // made afterwards, so only the tested drag is recorded.
        dragInOneGesture (moved, c.from);
        dragInOneGesture (other, c.otherFrom);

        l.p.link->enabled = true;
        HostListener host (l.p);
        dragInOneGesture (moved, c.to);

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
    float secondFrom, firstTo;   // a drag that would push Second past its end
    float stop;                  // where Second stays
    float firstBack, secondBack; // a drag back from there
};

// AtZero: First going from 0.5 to 0.6 would take Second from 0.05 to -0.05, so Second stops at 0,
// and dragging First back to 0.5 gives 0.1, not 0.05. AtOne: -0.2 would take 0.95 to 1.15, so
// Second stops at 1, and the +0.1 drag back gives 0.9.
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
    dragInOneGesture (l.second, c.secondFrom);
    l.p.link->enabled = true;

    HostListener host (l.p);
    dragInOneGesture (l.first, c.firstTo);
    EXPECT_EQ (l.second.getValue(), c.stop);
    // The raw value the engine reads is held at the end too, not only the parameter.
    EXPECT_EQ (rawValue (l.p, "Second"), c.stop);
    for (const auto& e : host.eventsFor (l.second.getParameterIndex()))
    {
        if (e.kind == HostEvent::valueChanged)
        {
            EXPECT_EQ (e.value, c.stop) << "the host is never told a value past the end";
        }
    }

    dragInOneGesture (l.first, c.firstBack);
    EXPECT_NEAR (l.second.getValue(), c.secondBack, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Ends, ParameterLinkStop, ::testing::ValuesIn (stopCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (ParameterLink, MovesMadeWhileOffDoNotCountWhenItIsSwitchedOn)
{
    Link l;
    // Host automation while the link is off.
    l.first.setValueNotifyingHost (0.8f);
    l.first.setValueNotifyingHost (0.2f);
    l.second.setValueNotifyingHost (0.6f);

    l.p.link->enabled = true;
    // Before the drag, First is at 0.2 and Second at 0.6. The drag moves First by 0.05, so Second
    // goes to 0.55; the earlier moves to 0.8 and 0.2 add nothing.
    dragInOneGesture (l.first, 0.25f);
    EXPECT_NEAR (l.second.getValue(), 0.55f, 1.0e-6f) << "only the drag's own 0.05 counts";
}

TEST (ParameterLink, TheLinksOwnChangeDoesNotMoveTheFirstBack)
{
    Link l;
    StateListener watcher;
    l.p.getValueTreeState().addParameterListener ("First", &watcher);
    l.p.getValueTreeState().addParameterListener ("Second", &watcher);
    l.p.link->enabled = true;

    dragInOneGesture (l.first, 0.7f);
    // Exactly one change per parameter: First's drag, then the link's 0.5 - 0.2 = 0.3 on Second,
    // with no echo back to First.
    ASSERT_EQ (watcher.changes.size(), 2u);
    EXPECT_EQ (watcher.changes[0].first, "First");
    EXPECT_EQ (watcher.changes[1].first, "Second");
    EXPECT_NEAR (watcher.changes[1].second, 0.3f, 1.0e-6f);
    EXPECT_EQ (l.first.getValue(), 0.7f);
    EXPECT_FALSE (l.p.link->updating.load()) << "the flag is down again after the coupled move";

    // watcher is destroyed before l, so it is unregistered first.
    l.p.getValueTreeState().removeParameterListener ("First", &watcher);
    l.p.getValueTreeState().removeParameterListener ("Second", &watcher);
}

TEST (ParameterLink, ADestroyedLinkIsNoLongerCalled)
{
    PairProcessor p;

    // Another listener is built where the link was: had the link stayed registered, the state
    // would now call this impostor.
    alignas (std::max_align_t) unsigned char storage[std::max (sizeof (ParameterLink), sizeof (StateListener))];
    auto* link = new (storage) ParameterLink (p.getValueTreeState(), "First", "Second", ParameterLink::oppositeDirection);
    // Objects made by placement new need their destructor called by hand, and this call must take
    // the link off the state's listeners.
    link->~ParameterLink();
    auto* impostor = new (storage) StateListener();

    parameter (p, "First").setValueNotifyingHost (0.9f);
    parameter (p, "Second").setValueNotifyingHost (0.1f);
    EXPECT_TRUE (impostor->changes.empty());
    impostor->~StateListener();
}

TEST (ParameterLink, SameDirectionAndSameValueModes)
{
    PairProcessor p;
    auto& input = parameter (p, "First");
    auto& makeUp = parameter (p, "Second");
    // Removes the processor's own opposite-direction link, so only the local links below act.
    p.link.reset();

    {
        ParameterLink same (p.getValueTreeState(), "First", "Second", ParameterLink::sameDirection);
        same.enabled = true;
        // Both start at 0.5, so +0.1 on First gives Second 0.6, and -0.2 on Second then takes
        // First from 0.6 to 0.4.
        input.setValueNotifyingHost (0.6f);
        EXPECT_NEAR (makeUp.getValue(), 0.6f, 1.0e-6f);
        makeUp.setValueNotifyingHost (0.4f);
        EXPECT_NEAR (input.getValue(), 0.4f, 1.0e-6f);
    }
    {
        // same was destroyed at the end of its scope, so this move is not coupled. sameValue then
        // copies First's value exactly, with no offset from Second's 0.9.
        makeUp.setValueNotifyingHost (0.9f);
        ParameterLink follow (p.getValueTreeState(), "First", "Second", ParameterLink::sameValue);
        follow.enabled = true;
        input.setValueNotifyingHost (0.25f);
        EXPECT_EQ (makeUp.getValue(), 0.25f);
    }
}
