// How the family's filmstrip controls answer the mouse: the drag rules of knobs in both knob
// modes and at every sensitivity, the right-button callbacks, double-clicks, and the lever that
// takes the position clicked. Events go straight to the control, as the framework's mouse
// dispatch hands them over, so no display is needed.

#include "FileSupport.h"
#include "TestSupport.h"

#include <cstdlib>

using namespace TestSupport;

namespace
{
// The allowed error on normalised parameter values.
constexpr float tolerance = 1.0e-4f;

// A press, drags and a release on one component, positions in its own coordinates.
class Gesture
{
public:
    // The button flag becomes the modifiers of every event this gesture sends; the left button by
    // default.
    explicit Gesture (juce::Component& c, juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
        : component (c),
          mods (button)
    {
    }

    // downAt becomes the mouse-down position of every later event, and dragged is cleared for the
    // new press.
    void press (juce::Point<float> at)
    {
        downAt = at;
        dragged = false;
        component.mouseDown (event (at, 1));
    }

    // From here on, events report that the mouse has moved since the press.
    void dragTo (juce::Point<float> to)
    {
        dragged = true;
        component.mouseDrag (event (to, 1));
    }

    void release (juce::Point<float> at) { component.mouseUp (event (at, 1)); }

    // Sends steps equal moves, and the last lands exactly on to. With 8 steps from x = 35 to 85,
    // each step is 6.25 px. The release follows at to.
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 8)
    {
        press (from);
        for (int i = 1; i <= steps; ++i)
            dragTo (from + (to - from) * ((float) i / (float) steps));
        release (to);
    }

    // One event with a click count of 2, sent on its own without any press or release.
    void doubleClick (juce::Point<float> at) { component.mouseDoubleClick (event (at, 2)); }

private:
    // Both the event's component and its originator are the target. The press time and current
    // time are both now, and the mouse-down position is downAt.
    juce::MouseEvent event (juce::Point<float> at, int clicks) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                                 downAt, now, clicks, dragged);
    }

    juce::Component& component;
    juce::ModifierKeys mods;
    juce::Point<float> downAt;
    bool dragged = false;
};

juce::Point<float> centre (const juce::Component& c) { return c.getLocalBounds().toFloat().getCentre(); }

// The test product's editor with the user's settings file kept in a temporary home.
struct Widgets : ::testing::Test
{
    // A fresh temporary home, with HOME and XDG_CONFIG_HOME pointed into it before any editor is
    // made. Each test therefore starts with no settings file unless it writes one.
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quill-widgets-home", "");
        ASSERT_TRUE (home.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The editor goes before the home folder is deleted. The global scale is put back to 1.
        editor.reset();
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
        home.deleteRecursively();
    }

    void writeSettings (const char* json) const
    {
        const auto file = Quill::UserSettings::defaultFile();
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (QuillTest::writeBytes (file, json));
    }

    // The old editor is destroyed first, so the new one reads the settings file as it stands now.
    // createEditor returns the base type, hence the cast.
    TestProduct::Editor& makeEditor()
    {
        editor.reset();
        editor.reset (dynamic_cast<TestProduct::Editor*> (processor.createEditor()));
        return *editor;
    }

    // The test product's editor adds one knob and one lever, so each is found at index 0.
    Quill::Knob& driveKnob() const { return *editor->getKnobs()[0]; }
    Quill::ThreeWaySwitch& shapeLever() const { return *editor->getSwitches()[0]; }
    float value (const char* id) { return parameter (processor, id).getValue(); }

    juce::File home;
    TestProduct::Processor processor;
    std::unique_ptr<TestProduct::Editor> editor;
};
} // namespace

// Outside an editor the full range takes 250 px. 50 px to the right from 0.5 gives 0.5 + 50 / 250
// = 0.7.
TEST_F (Widgets, AKnobOutsideAnEditorDragsOver250Pixels)
{
    Quill::Knob k (TestProduct::makeStrip (101, 142, 142), juce::Rectangle<int> { 100, 100, 71, 71 });
    k.setRange (0.0, 1.0);
    k.setValue (0.5);
    EXPECT_EQ (k.getMouseDragSensitivity(), 250);
    EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    Gesture (k).drag ({ 35.0f, 35.0f }, { 85.0f, 35.0f });
    EXPECT_NEAR (k.getValue(), 0.7, 1.0e-9);
}

// Horizontal and vertical movements add, with up counting as a raise. At 215 px, 43 px right gives
// 43 / 215 = 0.2. At 370 px, 37 right plus 37 up is 74 / 370 = 0.2. 21.5 left and 21.5 up cancel
// to 0.
TEST_F (Widgets, LinearDragMovesTheKnobByPixelsOverSensitivity)
{
    struct Row
    {
        const char* settings;
        int sensitivity;
        juce::Point<float> movement;
        float change;
    };
    // Right and up raise the value; the full range takes `sensitivity` pixels.
    const Row rows[] = {
        { nullptr, 215, { 43.0f, 0.0f }, 0.2f },
        { nullptr, 215, { 0.0f, 43.0f }, -0.2f },
        { R"({"knob_sensitivity": "normal"})", 215, { -21.5f, -21.5f }, 0.0f },
        { R"({"knob_sensitivity": "medium"})", 290, { 0.0f, -58.0f }, 0.2f },
        { R"({"knob_sensitivity": "medium"})", 290, { -29.0f, 0.0f }, -0.1f },
        { R"({"knob_sensitivity": "low"})", 370, { 37.0f, -37.0f }, 0.2f },
        { R"({"knob_sensitivity": "low"})", 370, { -74.0f, 0.0f }, -0.2f },
    };
    for (const auto& row : rows)
    {
        // A null row writes nothing. The first row therefore runs with no settings file and
        // expects the default sensitivity of 215; later rows overwrite the file.
        if (row.settings != nullptr)
            writeSettings (row.settings);
        makeEditor();
        auto& knob = driveKnob();
        ASSERT_EQ (knob.getMouseDragSensitivity(), row.sensitivity);
        ASSERT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        // Every row starts from 0.5, so the change measured comes from its own drag alone.
        parameter (processor, "Drive").setValueNotifyingHost (0.5f);
        const float before = value ("Drive");
        Gesture (knob).drag (centre (knob), centre (knob) + row.movement);
        EXPECT_NEAR (value ("Drive") - before, row.change, tolerance)
            << "sensitivity " << row.sensitivity << ", movement " << row.movement.toString();
    }
}

TEST_F (Widgets, CircularDragFollowsTheAngleAroundTheCentre)
{
    writeSettings (R"({"knob_mode": "circular"})");
    makeEditor();
    auto& knob = driveKnob();
    ASSERT_EQ (knob.getSliderStyle(), juce::Slider::Rotary);
    const auto middle = centre (knob);

    // The arc runs clockwise from 1.2 pi to 2.8 pi, twelve o'clock being 2 pi.
    struct Row
    {
        juce::Point<float> offset;
        float value;
    };
    // The arc spans 1.6 pi, so a value is (angle - 1.2 pi) / 1.6 pi. Three o'clock is 2.5 pi,
    // giving 1.3 / 1.6 = 0.8125.
    const Row presses[] = {
        { { 0.0f, -30.0f }, 0.5f },    // twelve o'clock
        { { -30.0f, 0.0f }, 0.1875f }, // nine o'clock: 0.3 pi into the arc
        { { 30.0f, 0.0f }, 0.8125f },  // three o'clock
    };
    for (const auto& row : presses)
    {
        Gesture g (knob);
        g.press (middle + row.offset);
        EXPECT_NEAR (value ("Drive"), row.value, tolerance) << "press at " << row.offset.toString();
        g.release (middle + row.offset);
    }

    // Dragging past the end of the arc stops there instead of wrapping round.
    Gesture g (knob);
    g.press (middle + juce::Point<float> (0.0f, -30.0f));
    g.dragTo (middle + juce::Point<float> (30.0f, 0.0f));
    EXPECT_NEAR (value ("Drive"), 0.8125f, tolerance);
    // Straight below the centre lies in the gap outside the arc, and the value is held at the end
    // already reached, 1.
    g.dragTo (middle + juce::Point<float> (0.0f, 30.0f));
    EXPECT_NEAR (value ("Drive"), 1.0f, tolerance);
    g.dragTo (middle + juce::Point<float> (-30.0f, 0.0f));
    EXPECT_NEAR (value ("Drive"), 1.0f, tolerance) << "the drag must not jump across the gap at the bottom";
    g.release (middle + juce::Point<float> (-30.0f, 0.0f));
}

// With no settings file, the drag sensitivity is 215 px. The left drag of 43 px right moves Drive
// from its default 0.5 to 0.7 without either callback. The right drag of 43 px down brings it back
// to 0.5. The down callback sees 0.700 before the move and the up callback sees 0.500 after it.
TEST_F (Widgets, RightButtonCallbacksBracketARightDragThatMovesTheKnobAsAnyDrag)
{
    makeEditor();
    auto& knob = driveKnob();
    std::vector<std::string> calls;
    knob.onRightMouseDown = [&] { calls.push_back ("down at " + juce::String (value ("Drive"), 3).toStdString()); };
    knob.onRightMouseUp = [&] { calls.push_back ("up at " + juce::String (value ("Drive"), 3).toStdString()); };

    Gesture (knob).drag (centre (knob), centre (knob) + juce::Point<float> (43.0f, 0.0f));
    EXPECT_TRUE (calls.empty()) << "a left-button drag runs neither";
    EXPECT_NEAR (value ("Drive"), 0.7f, tolerance);

    Gesture (knob, juce::ModifierKeys::rightButtonModifier).drag (centre (knob), centre (knob) + juce::Point<float> (0.0f, 43.0f));
    EXPECT_EQ (calls, (std::vector<std::string> { "down at 0.700", "up at 0.500" }));
    EXPECT_NEAR (value ("Drive"), 0.5f, tolerance) << "no popup menu: the right button drags";
}

// The table's defaults are 0.5 for Drive and 1 for Shape. Shape is read as its raw choice index
// rather than its normalised value.
TEST_F (Widgets, DoubleClickReturnsAControlToItsDefault)
{
    makeEditor();
    parameter (processor, "Drive").setValueNotifyingHost (0.9f);
    parameter (processor, "Shape").setValueNotifyingHost (0.0f);
    Gesture (driveKnob()).doubleClick (centre (driveKnob()));
    EXPECT_EQ (value ("Drive"), 0.5f);
    Gesture (shapeLever()).doubleClick (centre (shapeLever()));
    EXPECT_EQ (rawValue (processor, "Shape"), 1.0f);
}

TEST_F (Widgets, TheLeverTakesThePositionClickedAt)
{
    makeEditor();
    auto& lever = shapeLever();
    // The rows' y positions rely on a 44-pixel lever, so the test stops here if the height
    // differs.
    ASSERT_EQ (lever.getHeight(), 44);
    struct Row
    {
        float y;
        int choice;
        int frame;
    };
    // Each choice's frame is 2 minus the choice. The last row jumps from the bottom straight back
    // up, so a click sets the position directly rather than stepping one choice at a time.
    const Row rows[] = {
        { 3.0f, 2, 0 },  // near the top: the last choice, lever up
        { 22.0f, 1, 1 }, // middle
        { 41.0f, 0, 2 }, // near the bottom: the first choice, lever down
        { 5.0f, 2, 0 },
    };
    for (const auto& row : rows)
    {
        const juce::Point<float> at { 22.0f, row.y };
        Gesture g (lever);
        g.press (at);
        g.release (at);
        EXPECT_EQ (rawValue (processor, "Shape"), (float) row.choice) << "click at " << row.y;
        EXPECT_EQ (lever.getFrameIndex(), row.frame) << "click at " << row.y;
    }
}
