// The product panel under the mouse. The drag rules of the family's knobs and levers themselves
// are the library's: shared/tests/WidgetTest.cpp.

#include "EditorTestSupport.h"
#include "PanelTable.h"

#include "shared/gui/Filmstrip.h"

using namespace EditorTest;

namespace
{
// Parameter values in these tests are normalised to 0..1. This margin absorbs float rounding in
// the conversions but is far smaller than the 0.01 steps the knobs move between frames.
constexpr float tolerance = 1.0e-4f;

struct EditorMouse : EditorFixture
{
    // The processor's Input/MakeUp coupling. In the tests below, a right-button press on Input or
    // MakeUp switches it on, and every release switches it off.
    bool linkEnabled() const { return processor->inputMakeUpLink->enabled; }

    // Whether a settings menu is open; closes it.
    static bool closeMenus() { return juce::PopupMenu::dismissAllActiveMenus(); }
};

// A component of its own on the desktop, for controls outside the editor.
struct OnDesktop
{
    // Mouse::send needs the component to have a desktop peer. Running the dispatch loop for 30 ms
    // lets the window appear and settle before any event is sent.
    explicit OnDesktop (juce::Component& c) : component (c)
    {
        component.addToDesktop (0);
        component.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }
    // The component is only referenced, so it must outlive this object. The tests put each
    // OnDesktop in its own block so the control leaves the desktop before its value is checked.
    ~OnDesktop() { component.removeFromDesktop(); }
    juce::Component& component;
};
} // namespace

// A changed value is set first so that the double-click has something to undo. For VU Mode, the
// change to 0.0 selects In, and the default of 0.5 is the middle choice, GR.
TEST_F (EditorMouse, DoubleClickReturnsAControlToItsDefault)
{
    makeEditor();
    showOnDesktop();
    struct Row
    {
        const char* id;
        float changed;
        float offsetY;
        float normalisedDefault;
    };
    // The lever is double-clicked near its top: each click alone would select Out, the
    // double-click returns it to GR.
    const Row rows[] = {
        { "Input", 0.8f, 0.0f, 0.5f },
        { "Thresh", 0.3f, 0.0f, 1.0f },
        { "SC High", 0.6f, 0.0f, 0.0f },
        { "Mix", 0.1f, 0.0f, 1.0f },
        { "Attack", 0.9f, 0.0f, 0.5f },
        { "VU Mode", 0.0f, -19.0f, 0.5f },
    };
    for (const auto& row : rows)
    {
        setParameter (row.id, row.changed);
        // The change must have taken effect first. Otherwise a control already at its default
        // would pass without the double-click doing anything.
        ASSERT_NEAR (value (row.id), row.changed, tolerance);
        mouse().doubleClick (centreOf (*findById (row.id)) + juce::Point<float> (0.0f, row.offsetY));
        EXPECT_NEAR (value (row.id), row.normalisedDefault, tolerance) << row.id;
    }
}

// In every row the movement is worth 0.2 of the range. A right drag up-right on Input or down on
// MakeUp sends Input from 0.5 to 0.7 and MakeUp from 0.5 to 0.3. A right drag down on Thresh takes
// it from 1.0 to 0.8 and leaves the gains alone.
TEST_F (EditorMouse, RightDragsOnInputOrMakeUpMoveTheOtherTheOppositeWay)
{
    struct Row
    {
        const char* knob;
        juce::ModifierKeys::Flags button;
        juce::Point<float> movement;
        bool linkWhileHeld;
        float input, makeUp, thresh;
    };
    // Each from the defaults: Input and MakeUp 0.5, Thresh 1. A right-button drag moves a knob
    // like a left one, and couples the two gains only on Input and MakeUp.
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const Row rows[] = {
        { "Input", right, { 21.5f, -21.5f }, true, 0.7f, 0.3f, 1.0f },
        { "MakeUp", right, { 0.0f, 43.0f }, true, 0.7f, 0.3f, 1.0f },
        { "Input", left, { 43.0f, 0.0f }, false, 0.7f, 0.5f, 1.0f },
        { "Thresh", right, { 0.0f, 43.0f }, false, 0.5f, 0.5f, 0.8f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.knob) + (row.button == right ? ", right button" : ", left button"));
        // Each row gets a new processor so it starts from the defaults. The previous row's editor
        // was destroyed at the end of that row, before the processor it was made from is replaced
        // here.
        processor = std::make_unique<Quill::FerrovoxProcessor>();
        makeEditor();
        showOnDesktop();
        auto m = mouse();
        const auto from = centreOf (knob (row.knob));
        m.press (from, row.button);
        // The press alone sets the link, before any movement. This holds for rows where it should
        // stay off as well as rows where it should come on.
        EXPECT_EQ (linkEnabled(), row.linkWhileHeld) << "the press switches the link";
        m.dragTo (from + row.movement);
        EXPECT_EQ (linkEnabled(), row.linkWhileHeld);
        m.release();
        // Every row expects this, including the rows that never switched the link on.
        EXPECT_FALSE (linkEnabled()) << "the release switches it off";
        EXPECT_NEAR (value ("Input"), row.input, tolerance);
        EXPECT_NEAR (value ("MakeUp"), row.makeUp, tolerance);
        EXPECT_NEAR (value ("Thresh"), row.thresh, tolerance);
        // The editor goes before the next row replaces the processor it belongs to.
        editor.reset();
    }
}

TEST_F (EditorMouse, ReleasingOutsideTheKnobStillEndsTheLink)
{
    makeEditor();
    showOnDesktop();
    auto m = mouse();
    const auto from = centreOf (knob ("Input"));
    m.press (from, juce::ModifierKeys::rightButtonModifier);
    // Both points lie outside the Input knob. The release then happens outside it too, because
    // Mouse::release uses the last drag position.
    m.dragTo ({ 640.0f, 200.0f });
    m.dragTo ({ 600.0f, 340.0f });
    EXPECT_TRUE (linkEnabled());
    m.release();
    EXPECT_FALSE (linkEnabled());

    const float makeUp = value ("MakeUp");
    setParameter ("Input", 0.1f);
    // An exact comparison: with the link off, MakeUp must not be touched at all, not just stay
    // close.
    EXPECT_EQ (value ("MakeUp"), makeUp) << "with the link off Input moves alone";
}

TEST_F (EditorMouse, ClicksFlipTogglesAndADoubleClickFlipsTwice)
{
    makeEditor();
    showOnDesktop();
    // Only toggle entries of the panel table are used. Knobs and the three-way lever are tested
    // separately.
    for (const auto& spec : panelControls())
    {
        if (spec.kind != Kind::toggle)
            continue;
        const char* id = spec.id.toRawUTF8();
        const int start = choice (id);
        const auto where = centreOf (toggle (id));
        mouse().click (where);
        // Choices are 0 or 1, so 1 - start is the flipped choice, and the toggle state is on
        // exactly when the new choice is 1.
        EXPECT_EQ (choice (id), 1 - start) << id;
        EXPECT_EQ (toggle (id).getToggleState(), start == 0) << id;
        mouse().click (where);
        EXPECT_EQ (choice (id), start) << id;
        mouse().doubleClick (where);
        // Mouse::doubleClick sends two press/release pairs 30 ms apart. Each counts as a click, so
        // two flips return to start.
        EXPECT_EQ (choice (id), start) << id << ": a double-click is two clicks";
        mouse().click (where, juce::ModifierKeys::rightButtonModifier);
        EXPECT_EQ (choice (id), 1 - start) << id << ": any button clicks";
        // One more left click returns the control to its starting choice, leaving the panel as it
        // was for the next toggle.
        mouse().click (where);
    }
}

TEST_F (EditorMouse, VuLeverTakesThePositionClickedAt)
{
    makeEditor();
    showOnDesktop();
    // Bounds in editor coordinates. Each row's y is an offset from the lever's top edge.
    const auto lever = vuLever().getBounds().toFloat();
    struct Row
    {
        float y;
        int choice;
        int frame;
    };
    const Row rows[] = {
        { 3.0f, 2, 0 },  // near the top: Out, lever up
        { 22.0f, 1, 1 }, // middle: GR
        { 41.0f, 0, 2 }, // near the bottom: In, lever down
        { 5.0f, 2, 0 },
    };
    for (const auto& row : rows)
    {
        mouse().click ({ lever.getCentreX(), lever.getY() + row.y });
        EXPECT_EQ (choice ("VU Mode"), row.choice) << "click at " << row.y;
        EXPECT_EQ (vuLever().getFrameIndex(), row.frame) << "click at " << row.y;
    }
}

TEST_F (EditorMouse, OnlyAClickOnTheNameplateOpensTheAboutPanel)
{
    makeEditor();
    showOnDesktop();
    struct Row
    {
        juce::Point<float> where;
        bool opens;
    };
    // The first five points are the corners and the centre of the nameplate, x 530..744 and y
    // 260..314, edges included. The next four are one pixel outside each edge. The last three are
    // on the background, the bottom bar and the far right of the panel.
    const Row rows[] = {
        { { 530.0f, 260.0f }, true },
        { { 744.0f, 314.0f }, true },
        { { 637.0f, 287.0f }, true },
        { { 530.0f, 314.0f }, true },
        { { 744.0f, 260.0f }, true },
        { { 529.0f, 287.0f }, false },
        { { 745.0f, 287.0f }, false },
        { { 637.0f, 259.0f }, false },
        { { 637.0f, 315.0f }, false },
        { { 300.0f, 20.0f }, false },
        { { 640.0f, 365.0f }, false },
        { { 1000.0f, 330.0f }, false },
    };
    for (const auto& row : rows)
    {
        mouse().click (row.where);
        EXPECT_EQ (aboutIsShown(), row.opens) << row.where.toString();
        // closeMenus reports an open menu and closes it, so a menu from one row cannot carry over
        // into the next.
        EXPECT_FALSE (closeMenus()) << "a left click opens no menu";
        // Sending the about panel to the back makes aboutIsShown false again, because it only
        // checks whether the panel is the topmost child.
        editor->partsForTests().about.toBack();
    }
}

TEST_F (EditorMouse, AClickOnTheAboutPictureHidesItButNotOnTheVersionLine)
{
    makeEditor();
    showOnDesktop();
    const juce::Point<float> nameplateCentre { 637.0f, 287.0f };

    mouse().click (nameplateCentre);
    ASSERT_TRUE (aboutIsShown());
    // The version label's bounds are inside the about panel, and the about panel covers the editor
    // while shown, so this point lands on the label.
    mouse().click (editor->partsForTests().about.versionLabel.getBounds().toFloat().getCentre());
    EXPECT_TRUE (aboutIsShown()) << "the version line takes its own click";

    mouse().click ({ 100.0f, 100.0f });
    EXPECT_FALSE (aboutIsShown());
    // Hiding puts the about panel at the bottom of the child order, behind every control.
    EXPECT_EQ (editor->getIndexOfChildComponent (&editor->partsForTests().about), 0);

    mouse().click (nameplateCentre);
    ASSERT_TRUE (aboutIsShown());
    // A right click on the about picture, away from the label. It hides the panel instead of
    // opening the menu that a right click on the background would open.
    mouse().click ({ 900.0f, 300.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (aboutIsShown()) << "any button hides it";
    EXPECT_FALSE (closeMenus()) << "a right click on the about picture opens no menu";

    mouse().click (nameplateCentre);
    ASSERT_TRUE (aboutIsShown());
    // The gear's centre is still clickable while the about panel is shown, and that click opens a
    // menu.
    mouse().click (centreOf (editor->partsForTests().settingsButton));
    EXPECT_TRUE (closeMenus()) << "the gear in the bottom bar stays usable";
    EXPECT_TRUE (aboutIsShown());
}

TEST_F (EditorMouse, RightClickOnBackgroundOrBottomBarOpensTheMenu)
{
    makeEditor();
    showOnDesktop();
    struct Row
    {
        juce::Point<float> where;
        juce::ModifierKeys::Flags button;
        bool opens;
    };
    // The two points are the background and the bottom bar, each tried with both buttons. Only a
    // right click opens the menu.
    const Row rows[] = {
        { { 300.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier, true },
        { { 640.0f, 365.0f }, juce::ModifierKeys::rightButtonModifier, true },
        { { 300.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, false },
        { { 640.0f, 365.0f }, juce::ModifierKeys::leftButtonModifier, false },
    };
    for (const auto& row : rows)
    {
        mouse().click (row.where, row.button);
        // The loop runs before the check so the menu is up by then. It runs again after closing so
        // the dismissal is finished before the next click.
        runMessageLoop (30);
        EXPECT_EQ (closeMenus(), row.opens) << row.where.toString();
        runMessageLoop (30);
    }
    mouse().click (centreOf (editor->partsForTests().settingsButton));
    runMessageLoop (30);
    EXPECT_TRUE (closeMenus()) << "the gear opens the same menu";
}

TEST_F (EditorMouse, ControlsWithAMissingImageDrawNothingButTakeClicks)
{
    // True only if every pixel is fully transparent. An image that failed to load must leave no
    // trace at all.
    const auto isBlank = [] (const juce::Image& picture) {
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                if (picture.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };

    // The rectangle's x and y act as the knob's centre: 100 - 71 / 2 = 65, at the full 71 × 71
    // size.
    Quill::Knob k (Quill::loadProductImage ("NoSuchImage_png"), juce::Rectangle<int> { 100, 100, 71, 71 });
    k.setRange (0.0, 1.0);
    k.setValue (0.5);
    EXPECT_EQ (k.getBounds(), juce::Rectangle<int> (65, 65, 71, 71));
    EXPECT_TRUE (isBlank (pictureOf (k)));
    {
        OnDesktop shown (k);
        // A 25-pixel upward drag from the centre. It moves the value by 0.1, from 0.5 to 0.6, even
        // with nothing drawn.
        Mouse (k).drag ({ 35.0f, 35.0f }, { 35.0f, 10.0f });
    }
    EXPECT_NEAR (k.getValue(), 0.6, 1.0e-9);

    Quill::Toggle t (Quill::loadProductImage ("NoSuchImage_png"), juce::Rectangle<int> { 10, 20, 300, 300 });
    // Unlike the knob, the toggle keeps the rectangle's position and ignores its size, always
    // taking 44 × 44.
    EXPECT_EQ (t.getBounds(), juce::Rectangle<int> (10, 20, 44, 44));
    EXPECT_TRUE (isBlank (pictureOf (t)));
    {
        OnDesktop shown (t);
        Mouse (t).click ({ 22.0f, 22.0f });
    }
    EXPECT_TRUE (t.getToggleState());

    Quill::ThreeWaySwitch lever (Quill::loadProductImage ("NoSuchImage_png"), juce::Rectangle<int> { 10, 20, 44, 44 });
    lever.setRange (0.0, 2.0, 1.0);
    lever.setValue (1.0);
    EXPECT_TRUE (isBlank (pictureOf (lever)));
    {
        OnDesktop shown (lever);
        // Three pixels below the top edge selects the highest value, as it does on the VU lever in
        // the editor.
        Mouse (lever).click ({ 22.0f, 3.0f });
    }
    EXPECT_EQ (lever.getValue(), 2.0);

    // Constructed with false, as in the editor. The inverted test elsewhere passes true.
    Quill::ImageMeter meter (needleBounds, Quill::loadProductImage ("NoSuchImage_png"), 101, false);
    meter.setValue (0.5);
    EXPECT_TRUE (isBlank (pictureOf (meter)));
}

TEST_F (EditorMouse, ImageButtonsShowTheirSecondFrameOnlyWhileHeldDown)
{
    makeEditor();
    showOnDesktop();
    struct Row
    {
        const char* image;
        Quill::ImageButton& button;
    };
    // The settings gear and the banner. Both are ImageButtons whose picture strip has two frames,
    // checked by matching against loadCommonImage's strip.
    for (const auto& row : { Row { "settings_png", editor->partsForTests().settingsButton }, Row { "banner_png", editor->partsForTests().bannerButton } })
    {
        const auto strip = Quill::loadCommonImage (row.image);
        // Recomputed on each call from a new snapshot, so each check sees the button as it is at
        // that moment.
        const auto frameShown = [&] { return closestFrame (pictureOf (row.button), strip, 2).frame; };
        const auto centre = centreOf (row.button);
        Mouse m (*editor);

        EXPECT_EQ (frameShown(), 0) << row.image;
        m.moveTo (centre);
        EXPECT_EQ (frameShown(), 0) << row.image << ": hovering changes nothing";
        m.press (centre);
        EXPECT_EQ (frameShown(), 1) << row.image << ": held down";
        // Leaving before the release cancels the click: the banner opens no browser here.
        m.dragTo ({ 640.0f, 100.0f });
        m.release();
        EXPECT_EQ (frameShown(), 0) << row.image;
        // The settings button would open a menu if the click had counted.
        EXPECT_FALSE (closeMenus());
    }
}

TEST_F (EditorMouse, TheWheelTurnsAKnob)
{
    makeEditor();
    showOnDesktop();
    // Wheel events go straight to the peer. Mouse only sends button and move events.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto where = centreOf (knob ("Attack"));
    // Moves the pointer onto the knob first, so the peer sends the wheel event to the knob under
    // it.
    Mouse (*editor).moveTo (where);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    // Each wheel event is given its own, later time. The value goes 0.5 + 0.5 × 0.15 = 0.575, then
    // 0.575 − 1 × 0.15 = 0.425.
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where, juce::Time::currentTimeMillis() + 100000, wheel);
    EXPECT_NEAR (value ("Attack"), 0.575f, tolerance) << "the framework moves 0.15 of the range per unit";
    wheel.deltaY = -1.0f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where, juce::Time::currentTimeMillis() + 200000, wheel);
    EXPECT_NEAR (value ("Attack"), 0.425f, tolerance);
}
