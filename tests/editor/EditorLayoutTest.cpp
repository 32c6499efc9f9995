/*
 * Checks the editor's fixed geometry and structure against the panel table: the window size, each
 * control's bounds, class and visibility, the shell parts and their stacking order, and the images
 * behind them. Each test builds an editor with the fixture's makeEditor and finds controls by
 * component ID through findById, so the IDs in panelControls must match those in
 * Quill::controlTable. Image sizes are checked against the layout, where each part is half its
 * filmstrip frame. The settings tests write a settings file before makeEditor, so the editor reads
 * the stored knob style, sensitivity and scale when it is made.
 */
#include "EditorTestSupport.h"
#include "PanelTable.h"

#include "CommonBinaryData.h"
#include "shared/gui/Filmstrip.h"

#include <algorithm>

using namespace EditorTest;

namespace
{
struct EditorLayout : EditorFixture
{
};

// Compares rectangles as strings so that a failing EXPECT_EQ prints readable bounds.
juce::String describe (juce::Rectangle<int> r)
{
    return r.toString();
}
} // namespace

TEST_F (EditorLayout, EditorIs1280By379WithA29PixelBottomBar)
{
    auto& e = makeEditor();
    EXPECT_EQ (e.getWidth(), 1280);
    EXPECT_EQ (e.getHeight(), 379);
    // The bar takes the 29 pixels below the 350-pixel background, and 350 + 29 = 379.
    EXPECT_EQ (Quill::BaseEditor::bottomBarHeight, 29);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1280, 379));
    EXPECT_TRUE (e.isOpaque());
    EXPECT_FALSE (e.isResizable());
}

TEST_F (EditorLayout, EveryControlSitsWhereThePanelPlacesIt)
{
    makeEditor();
    // Every panel spec must name a component that exists, sits exactly at spec.bounds, is visible
    // and has the class that its Kind names.
    for (const auto& spec : panelControls())
    {
        auto* c = findById (spec.id);
        ASSERT_NE (c, nullptr) << spec.id;
        EXPECT_EQ (describe (c->getBounds()), describe (spec.bounds)) << spec.id;
        EXPECT_TRUE (c->isVisible()) << spec.id;
        switch (spec.kind)
        {
            case Kind::knob:
                EXPECT_NE (dynamic_cast<Quill::Knob*> (c), nullptr) << spec.id;
                break;
            case Kind::toggle:
                // ASSERT rather than EXPECT, so that a wrong class ends the test before the cast
                // on the next line is dereferenced as null.
                ASSERT_NE (dynamic_cast<Quill::Toggle*> (c), nullptr) << spec.id;
                EXPECT_EQ (dynamic_cast<Quill::Toggle*> (c)->lowerFrameWhenOn, spec.lowerFrameWhenOn) << spec.id;
                break;
            case Kind::lever:
                ASSERT_NE (dynamic_cast<Quill::ThreeWaySwitch*> (c), nullptr) << spec.id;
                // Every lever is expected to draw its filmstrip frames inverted.
                EXPECT_TRUE (dynamic_cast<Quill::ThreeWaySwitch*> (c)->invertFrames);
                break;
        }
    }
    EXPECT_EQ (describe (needle().getBounds()), describe (needleBounds));
    EXPECT_EQ (editor->getNumMeters(), 1);
    EXPECT_EQ (editor->getNumClipLamps(), 0);
    // Counts the specs of one kind, so that the editor's knob, toggle and switch lists each hold
    // exactly one entry per spec.
    const auto count = [] (Kind kind) {
        return (int) std::count_if (panelControls().begin(), panelControls().end(), [kind] (const auto& c) { return c.kind == kind; });
    };
    EXPECT_EQ (editor->getKnobs().size(), count (Kind::knob));
    EXPECT_EQ (editor->getToggles().size(), count (Kind::toggle));
    EXPECT_EQ (editor->getSwitches().size(), count (Kind::lever));
}

// A control the panel does not show could not be reached from the editor.
TEST_F (EditorLayout, EveryControlOfTheTableIsOnThePanelOnce)
{
    makeEditor();
    EXPECT_EQ (panelControls().size(), (size_t) Quill::numControls);
    for (const auto& info : Quill::controlTable)
    {
        // Builds the string from data and size rather than relying on a terminator.
        const juce::String id (info.id.data(), info.id.size());
        int found = 0;
        // Counting over all children catches both a missing control (0) and a duplicate one (2).
        for (auto* child : editor->getChildren())
            found += child->getComponentID() == id ? 1 : 0;
        EXPECT_EQ (found, 1) << id;
    }
}

// The layout's sizes are the filmstrips' frames drawn at half their pixel size.
TEST_F (EditorLayout, EveryPartIsItsFilmstripsFrameAtHalfSize)
{
    // Filmstrip frames are stacked vertically, so a part needs a strip twice its width and twice
    // its height times its frame count. For example, a 123 by 78 part with 101 frames needs a 246
    // by 15756 strip, which is the VUNeedle_png size listed below.
    for (const auto& spec : panelControls())
    {
        const auto strip = Quill::loadProductImage (spec.image);
        EXPECT_EQ (spec.bounds.getWidth() * 2, strip.getWidth()) << spec.id;
        EXPECT_EQ (spec.bounds.getHeight() * 2 * spec.frames, strip.getHeight()) << spec.id;
    }
    const auto needleStrip = Quill::loadProductImage (Quill::panelNeedle.filmstrip);
    EXPECT_EQ (needleBounds.getWidth() * 2, needleStrip.getWidth());
    EXPECT_EQ (needleBounds.getHeight() * 2 * Quill::panelNeedle.frames, needleStrip.getHeight());
}

TEST_F (EditorLayout, ShellPartsSitInTheBottomBarAndOverThePanel)
{
    auto& e = makeEditor();
    struct Row
    {
        const char* what;
        const juce::Component& c;
        juce::Rectangle<int> bounds;
    };
    // The background and the about panel both cover the 1280 by 350 panel, and the bar items sit
    // just below it, from y = 351.
    const Row rows[] = {
        { "background", e.partsForTests().background, { 0, 0, 1280, 350 } },
        { "banner", e.partsForTests().bannerButton, { 2, 352, 171, 27 } },
        { "settings button", e.partsForTests().settingsButton, { 1234, 351, 23, 27 } },
        { "preset bar", e.partsForTests().presetManager, { 780, 351, 120, 20 } },
        { "about panel", e.partsForTests().about, { 0, 0, 1280, 350 } },
        { "about hot spot", e.partsForTests().aboutButton, nameplate },
        { "about picture", e.partsForTests().about.aboutImage, { 0, 0, 1280, 350 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ (describe (row.c.getBounds()), describe (row.bounds)) << row.what;

    EXPECT_EQ (e.partsForTests().about.versionLabel.getText(), "VERSION 3.0.0 BUILD 336");
    EXPECT_EQ (e.partsForTests().about.versionLabel.getPosition(), juce::Point<int> (1140, 15));
    EXPECT_EQ (e.partsForTests().about.versionLabel.getHeight(), 14);
    // Only a lower bound is checked for the width, so the exact text measurement does not matter.
    EXPECT_GT (e.partsForTests().about.versionLabel.getWidth(), 100);
    EXPECT_FLOAT_EQ (e.partsForTests().about.versionLabel.getFont().getHeight(), 14.0f);

    // Each shell part is identified by the name given to its component.
    EXPECT_EQ (e.partsForTests().aboutButton.getName(), "TransparentButton");
    EXPECT_EQ (e.partsForTests().settingsButton.getName(), "ImageButton");
    EXPECT_EQ (e.partsForTests().bannerButton.getName(), "ImageButton");
    EXPECT_EQ (e.partsForTests().about.getName(), "About");
    EXPECT_EQ (e.partsForTests().about.aboutImage.getName(), "AboutBackground");
}

TEST_F (EditorLayout, ChildrenAreStackedAboutBackgroundBarHotSpotThenControlsInCreationOrder)
{
    auto& e = makeEditor();
    // The about panel is the bottom child, so the background drawn over it hides it. The controls
    // follow in panel order, and the needle is the last child, drawn on top.
    std::vector<const juce::Component*> expected { &e.partsForTests().about, &e.partsForTests().background, &e.partsForTests().bannerButton, &e.partsForTests().settingsButton, &e.partsForTests().aboutButton };
    for (const auto& spec : panelControls())
        expected.push_back (findById (spec.id));
    expected.push_back (&needle());

    ASSERT_EQ ((size_t) e.getNumChildComponents(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (e.getChildComponent ((int) i), expected[i]) << "child " << i;
    EXPECT_TRUE (e.partsForTests().about.isVisible()) << "the about panel is hidden by the z-order, not by visibility";
}

TEST_F (EditorLayout, ThePresetBarIsLaidOutButNeverShown)
{
    auto& e = makeEditor();
    // The preset bar has bounds, as the shell test shows, but it is never added as a child.
    EXPECT_EQ (e.partsForTests().presetManager.getParentComponent(), nullptr);
    EXPECT_EQ (e.getIndexOfChildComponent (&e.partsForTests().presetManager), -1);
}

TEST_F (EditorLayout, HostControlQueryGivesTheHostIndexOfEachControl)
{
    auto& e = makeEditor();
    for (const auto& spec : panelControls())
    {
        auto* c = findById (spec.id);
        ASSERT_NE (c, nullptr) << spec.id;
        // The expected index comes from the processor's own parameter, not from a fixed list.
        const int hostIndex = processor->getValueTreeState().getParameter (spec.id)->getParameterIndex();
        EXPECT_EQ (e.getControlParameterIndex (*c), hostIndex) << spec.id;
    }
    // Pins one index as well, so that a reordering of the parameters is noticed.
    EXPECT_EQ (e.getControlParameterIndex (knob ("Attack")), 7);

    struct Row
    {
        const char* what;
        juce::Component& c;
    };
    // Parts that are not controls, and the editor itself, give -1.
    const Row others[] = {
        { "needle", needle() },
        { "background", e.partsForTests().background },
        { "hot spot", e.partsForTests().aboutButton },
        { "settings button", e.partsForTests().settingsButton },
        { "banner", e.partsForTests().bannerButton },
        { "about panel", e.partsForTests().about },
        { "editor", e },
    };
    for (const auto& row : others)
        EXPECT_EQ (e.getControlParameterIndex (row.c), -1) << row.what;

    // A component whose ID matches no parameter also gives -1.
    juce::Component stranger;
    stranger.setComponentID ("Not A Parameter");
    EXPECT_EQ (e.getControlParameterIndex (stranger), -1);
}

TEST_F (EditorLayout, EveryImageComesFromTheResourceTablesAtItsSize)
{
    struct Row
    {
        const char* name;
        bool common;
        int width, height;
    };
    // The common flag picks which of the two resource tables a row is loaded from.
    const Row rows[] = {
        { "Background_png", false, 2560, 700 },
        { "About_png", false, 2560, 700 },
        { "KnobALeft_png", false, 142, 14342 },
        { "KnobARight_png", false, 142, 14342 },
        { "KnobBLeft_png", false, 172, 17372 },
        { "KnobBRight_png", false, 172, 17372 },
        { "SwitchPower_png", false, 88, 176 },
        { "SwitchMode_png", false, 88, 176 },
        { "SwitchLink_png", false, 88, 176 },
        { "SwitchSCListen_png", false, 88, 176 },
        { "SwitchVUMeter_png", false, 88, 264 },
        { "VUNeedle_png", false, 246, 15756 },
        { "banner_png", true, 342, 108 },
        { "settings_png", true, 46, 108 },
    };
    for (const auto& row : rows)
    {
        const auto image = row.common ? Quill::loadCommonImage (row.name) : Quill::loadProductImage (row.name);
        EXPECT_EQ (image.getWidth(), row.width) << row.name;
        EXPECT_EQ (image.getHeight(), row.height) << row.name;
    }
    EXPECT_FALSE (Quill::loadProductImage ("NoSuchImage_png").isValid());
    // banner_png exists only in the common table, so the product loader must fail to find it.
    EXPECT_FALSE (Quill::loadProductImage ("banner_png").isValid()) << "the two tables are separate";
}

TEST_F (EditorLayout, VersionLineUsesTheEmbeddedTypeface)
{
    int size = 0;
    // getNamedResource returns the bytes and writes their length into size.
    const char* data = CommonBinaryData::getNamedResource ("source_sans_pro_otf", size);
    ASSERT_NE (data, nullptr);
    const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().containsIgnoreCase ("Source Sans")) << typeface->getName();

    auto& e = makeEditor();
    // The version label must use the embedded font, matched by both typeface name and style.
    EXPECT_EQ (e.partsForTests().about.versionLabel.getFont().getTypefaceName(), typeface->getName());
    EXPECT_EQ (e.partsForTests().about.versionLabel.getFont().getTypefaceStyle(), typeface->getStyle());
}

TEST_F (EditorLayout, WithoutASettingsFileKnobsDragLinearlyOver215Pixels)
{
    makeEditor();
    for (auto* k : editor->getKnobs())
    {
        EXPECT_EQ (k->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << k->getComponentID();
        // With no settings file, knobs use the rotary horizontal-vertical drag over 215 pixels.
        EXPECT_EQ (k->getMouseDragSensitivity(), 215) << k->getComponentID();
    }
    // The VU lever is a vertical slider, and the knob settings leave its style alone.
    EXPECT_EQ (vuLever().getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST_F (EditorLayout, StoredSettingsSetKnobStyleSensitivityAndScale)
{
    // The stored values map as follows: "circular" gives Rotary, "low" gives a sensitivity of 370,
    // and "xl" gives a global scale of 1.5.
    writeSettingsFile (R"({"knob_mode": "circular", "knob_sensitivity": "low", "gui_size": "xl"})");
    makeEditor();
    for (auto* k : editor->getKnobs())
    {
        EXPECT_EQ (k->getSliderStyle(), juce::Slider::Rotary) << k->getComponentID();
        EXPECT_EQ (k->getMouseDragSensitivity(), 370) << k->getComponentID();
    }
    EXPECT_EQ (vuLever().getSliderStyle(), juce::Slider::LinearVertical) << "the lever is not a knob";
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1280, 379)) << "the scale never changes the logical size";
}
