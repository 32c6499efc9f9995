#include "EditorTestSupport.h"

#include <functional>

using namespace EditorTest;

namespace
{
// Lies over one control and draws nothing: it is painted whenever the window redraws any of the
// control's area, whoever asked for it.
class RedrawCounter final : public juce::Component
{
public:
    RedrawCounter()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics&) override { ++redraws; }

    int redraws = 0;
};

struct EditorRepaint;

struct Case
{
    const char* what;
    const char* id; // the needle when null
    // Brings the control to where the case starts; its redraws are done before counting.
    std::function<void (EditorRepaint&, Mouse&)> before;
    std::function<void (EditorRepaint&, Mouse&)> action;
    bool frameChanges; // what the case is about: kept here so that a case cannot drift
    bool redraws;
};

struct EditorRepaint : EditorFixture
{
    // The panel in a window, the meter timer stopped so that only the case moves the needle.
    void open()
    {
        makeEditor();
        editor->stopTimer();
        showOnDesktop();
    }

    juce::Component& target (const char* id) const { return id == nullptr ? needle() : *findById (id); }

    // The frame the control shows.
    int frameOf (const char* id) const
    {
        auto& c = target (id);
        if (auto* k = dynamic_cast<Quill::Knob*> (&c))
            return k->getFrameIndex();
        if (auto* t = dynamic_cast<Quill::Toggle*> (&c))
            return t->getFrameIndex();
        if (auto* lever = dynamic_cast<Quill::ThreeWaySwitch*> (&c))
            return lever->getFrameIndex();
        return needle().getFrameIndex();
    }

    void watch (const char* id)
    {
        counter.setBounds (target (id).getBounds());
        editor->addAndMakeVisible (counter);
        for (int i = 0; i < 40 && counter.redraws == 0; ++i)
            redrawPending();
        ASSERT_GT (counter.redraws, 0) << "the window never drew the control's area";
    }

    // Draws every region the window has been asked to redraw, without waiting for its refresh
    // timer; a few rounds of the message loop let the display's own events through first.
    void redrawPending()
    {
        for (int i = 0; i < 3; ++i)
        {
            runMessageLoop (15);
            editor->getPeer()->performAnyPendingRepaintsNow();
        }
    }

    void unwatch() { editor->removeChildComponent (&counter); }

    // Opens a fresh panel, brings the control to where the case starts, and counts the redraws
    // of its area that the case's action brings.
    void check (const Case& c)
    {
        SCOPED_TRACE (c.what);
        open();
        auto m = mouse();
        watch (c.id);
        c.before (*this, m);
        redrawPending();
        const int frameBefore = frameOf (c.id);
        counter.redraws = 0;

        c.action (*this, m);
        redrawPending();

        EXPECT_EQ (frameOf (c.id) != frameBefore, c.frameChanges) << "frame " << frameBefore << " before";
        if (c.redraws)
            EXPECT_GT (counter.redraws, 0);
        else
            EXPECT_EQ (counter.redraws, 0);

        m.release();
        unwatch();
        editor.reset();
    }

    RedrawCounter counter;
};

void setNeedle (EditorRepaint& f, double value) { f.needle().setValue (value); }
void setThresh (EditorRepaint& f, float normalised) { f.parameter ("Thresh").setValueNotifyingHost (normalised); }
juce::Point<float> leverCentre (EditorRepaint& f) { return f.centreOf (f.toggle ("Mode")); }
const juce::Point<float> awayFromControls { 640.0f, 20.0f };

// The pointer passes over the control once before the case, so that it has asked for a repaint
// since the window opened (see the disabled test below).
void passOver (Mouse& m, juce::Point<float> p)
{
    m.moveTo (p);
    m.moveTo (awayFromControls);
}

} // namespace

// Each request for a repaint also redraws the photographed panel behind the control, so a
// control asks for one only when the frame it shows changes, or when it must appear again.
TEST_F (EditorRepaint, ControlsRedrawOnlyWhenTheirPictureChanges)
{
    const Case cases[] = {
        { "needle moving within its frame", nullptr,
          [] (EditorRepaint& f, Mouse&) { setNeedle (f, 0.500); },
          [] (EditorRepaint& f, Mouse&) { setNeedle (f, 0.505); }, false, false },
        { "needle moving to the next frame", nullptr,
          [] (EditorRepaint& f, Mouse&) { setNeedle (f, 0.500); },
          [] (EditorRepaint& f, Mouse&) { setNeedle (f, 0.515); }, true, true },
        { "host setting a knob within its frame", "Thresh",
          [] (EditorRepaint& f, Mouse&) { setThresh (f, 0.500f); },
          [] (EditorRepaint& f, Mouse&) { setThresh (f, 0.503f); }, false, false },
        { "host setting a knob to the next frame", "Thresh",
          [] (EditorRepaint& f, Mouse&) { setThresh (f, 0.500f); },
          [] (EditorRepaint& f, Mouse&) { setThresh (f, 0.512f); }, true, true },
        { "pointer coming back onto a lever", "Mode",
          [] (EditorRepaint& f, Mouse& m) { passOver (m, leverCentre (f)); },
          [] (EditorRepaint& f, Mouse& m) { m.moveTo (leverCentre (f)); }, false, false },
        { "pointer leaving a lever", "Mode",
          [] (EditorRepaint& f, Mouse& m) { m.moveTo (leverCentre (f)); },
          [] (EditorRepaint&, Mouse& m) { m.moveTo (awayFromControls); }, false, false },
        { "pointer coming back onto the three-way lever", "VU Mode",
          [] (EditorRepaint& f, Mouse& m) { passOver (m, f.centreOf (f.vuLever())); },
          [] (EditorRepaint& f, Mouse& m) { m.moveTo (f.centreOf (f.vuLever())); }, false, false },
        { "host moving the three-way lever", "VU Mode",
          [] (EditorRepaint&, Mouse&) {},
          [] (EditorRepaint& f, Mouse&) { f.parameter ("VU Mode").setValueNotifyingHost (0.0f); }, true, true },
        { "button held down on a lever", "Mode",
          [] (EditorRepaint& f, Mouse& m) { m.moveTo (leverCentre (f)); },
          [] (EditorRepaint& f, Mouse& m) { m.press (leverCentre (f)); }, false, false },
        { "lever flipping on release", "Mode",
          [] (EditorRepaint& f, Mouse& m) { m.press (leverCentre (f)); },
          [] (EditorRepaint&, Mouse& m) { m.release(); }, true, true },
        // Each asks for a repaint of the frame it shows before it is hidden: shown again, it
        // must be drawn although that frame is the last one it asked for.
        { "knob shown again after being hidden", "Thresh",
          [] (EditorRepaint& f, Mouse&) { setThresh (f, 0.500f); f.knob ("Thresh").setVisible (false); },
          [] (EditorRepaint& f, Mouse&) { f.knob ("Thresh").setVisible (true); }, false, true },
        { "lever shown again after being hidden", "Mode",
          [] (EditorRepaint& f, Mouse& m) { passOver (m, leverCentre (f)); f.toggle ("Mode").setVisible (false); },
          [] (EditorRepaint& f, Mouse&) { f.toggle ("Mode").setVisible (true); }, false, true },
        { "needle shown again after being hidden", nullptr,
          [] (EditorRepaint& f, Mouse&) { setNeedle (f, 0.500); f.needle().setVisible (false); },
          [] (EditorRepaint& f, Mouse&) { f.needle().setVisible (true); }, false, true },
    };

    for (const auto& c : cases)
        check (c);
}

// Nothing has asked for a repaint before the window first draws the panel; the gate learns the
// frame on screen from that painting, so the first request after opening is gated like any other.
TEST_F (EditorRepaint, FirstRequestAfterOpeningIsGatedToo)
{
    const Case cases[] = {
        { "needle moving within its frame", nullptr,
          [] (EditorRepaint&, Mouse&) {},
          [] (EditorRepaint& f, Mouse&) { setNeedle (f, 0.005); }, false, false },
        { "host setting a knob within its frame", "Input",
          [] (EditorRepaint&, Mouse&) {},
          [] (EditorRepaint& f, Mouse&) { f.parameter ("Input").setValueNotifyingHost (0.503f); }, false, false },
        { "pointer coming onto a lever", "Mode",
          [] (EditorRepaint&, Mouse& m) { m.moveTo (awayFromControls); },
          [] (EditorRepaint& f, Mouse& m) { m.moveTo (leverCentre (f)); }, false, false },
    };

    for (const auto& c : cases)
        check (c);
}
