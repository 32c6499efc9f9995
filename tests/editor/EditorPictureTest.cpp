/*
 * Checks the editor's drawing in two ways. Whole-panel snapshots are compared against reference
 * PNGs. Each control's own snapshot is matched against every frame of its filmstrip, to find which
 * frame it shows. The fixture's setChoice turns a choice index into a normalised parameter value,
 * and controlFor looks up a control's image and frame count in the panel table. The cases cover
 * how knobs, toggles, the VU lever and the needle map values to frames, and whether the picture
 * comparison can detect a single frame's change.
 */
#include "EditorTestSupport.h"
#include "PanelTable.h"

#include "shared/gui/Filmstrip.h"

using namespace EditorTest;

namespace
{
struct EditorPicture : EditorFixture
{
    // The frame a control shows in its own picture, found by comparing it with every frame.
    void expectShowsFrame (juce::Component& c, const char* image, int frameCount, int expected, const juce::String& what)
    {
        // Loaded again on every call, from the product images, by resource name.
        const auto strip = Quill::loadProductImage (image);
        ASSERT_TRUE (strip.isValid()) << image;
        const auto match = closestFrame (pictureOf (c), strip, frameCount);
        EXPECT_EQ (match.frame, expected) << what;
        // The mean is the largest per-channel mean difference on the 0–255 scale. Staying below
        // 0.5 means the control drew one frame cleanly, not a blend or an offset copy.
        EXPECT_LT (match.meanAbsoluteDifference, 0.5) << what << ": the picture is not a clean frame of " << image;
    }

    void setChoice (const char* id, int index)
    {
        auto& p = parameter (id);
        // convertTo0to1 maps a choice index to its normalised value. For the three-choice VU Mode,
        // index 1 gives 0.5 and index 2 gives 1.0.
        setParameter (id, p.convertTo0to1 ((float) index));
        ASSERT_EQ (choice (id), index);
    }
};

const PanelControl& controlFor (const char* id)
{
    for (const auto& c : panelControls())
        if (c.id == id)
            return c;
    // An unknown id throws rather than returning a null reference. Google Test reports the
    // exception as a failure of the running test.
    throw std::runtime_error (id);
}
} // namespace

TEST_F (EditorPicture, DefaultPanelMatchesItsReference)
{
    auto& e = makeEditor();
    // The size is checked on its own, so a layout change fails here with a clear message rather
    // than as a picture mismatch.
    ASSERT_EQ (e.getWidth(), 1280);
    ASSERT_EQ (e.getHeight(), 379);
    // Before the first meter tick, so the needle still shows 0.
    expectMatchesReference (snapshot(), "editor-default");
}

TEST_F (EditorPicture, PanelAfterSettingParametersMatchesItsReference)
{
    makeEditor();
    // The meter timer is stopped so that it cannot overwrite the needle value set below.
    editor->stopTimer();
    setChoice ("Power", 0);
    setChoice ("Mode", 1);
    setChoice ("Link", 0);
    setChoice ("SC Listen", 1);
    setChoice ("VU Mode", 2);
    setParameter ("Input", 0.25f);
    setParameter ("MakeUp", 0.75f);
    setParameter ("Thresh", 0.4f);
    setParameter ("Mix", 0.6f);
    setParameter ("SC High", 0.5f);
    setParameter ("SC Low", 0.2f);
    setParameter ("Attack", 0.1f);
    setParameter ("Release", 0.9f);
    needle().setValue (0.5);
    expectMatchesReference (snapshot(), "editor-parameters");
}

TEST_F (EditorPicture, AboutPanelMatchesItsReference)
{
    makeEditor();
    // Raised without taking focus. Being the topmost child is what the tests treat as "shown".
    editor->partsForTests().about.toFront (false);
    expectMatchesReference (snapshot(), "editor-about");
}

TEST_F (EditorPicture, DefaultStateShowsTheDefaultFrames)
{
    makeEditor();
    struct Row
    {
        const char* id;
        int frame;
    };
    // Lamp lit, mode down (Comp), link up (Stereo), listen down (Off), VU lever in the middle (GR).
    const Row rows[] = {
        { "Power", 1 },
        { "Mode", 1 },
        { "Link", 0 },
        { "SC Listen", 1 },
        { "VU Mode", 1 },
        { "Input", 50 },
        { "MakeUp", 50 },
        { "Thresh", 100 },
        { "Mix", 100 },
        { "SC High", 0 },
        { "SC Low", 100 },
        { "Attack", 50 },
        { "Release", 50 },
    };
    // Knob frames are the default value × 100. Thresh and Mix default to 1.0 and show frame 100,
    // SC High defaults to 0 and shows frame 0, and the other knobs default to 0.5 and show frame
    // 50.
    for (const auto& row : rows)
    {
        const auto& spec = controlFor (row.id);
        expectShowsFrame (*findById (row.id), spec.image, spec.frames, row.frame, row.id);
    }
    EXPECT_EQ (needle().getFrameIndex(), 0);
    expectShowsFrame (needle(), "VUNeedle_png", 101, 0, "needle");
}

// Every knob in the panel table goes through every row, so all knobs share one value-to-frame
// rule.
TEST_F (EditorPicture, KnobFrameIsTheValueTruncatedToAHundredthOfTheRange)
{
    makeEditor();
    struct Row
    {
        float value;
        int frame;
    };
    // 0.51f is 0.50999999...: truncation, not rounding, keeps it at frame 50.
    const Row rows[] = { { 0.0f, 0 }, { 0.127f, 12 }, { 0.25f, 25 }, { 0.5f, 50 }, { 0.51f, 50 }, { 0.515f, 51 }, { 0.999f, 99 }, { 1.0f, 100 } };
    for (const auto& spec : panelControls())
    {
        if (spec.kind != Kind::knob)
            continue;
        for (const auto& row : rows)
        {
            setParameter (spec.id.toRawUTF8(), row.value);
            const auto what = spec.id + " at " + juce::String (row.value);
            EXPECT_EQ (knob (spec.id.toRawUTF8()).getFrameIndex(), row.frame) << what;
            expectShowsFrame (knob (spec.id.toRawUTF8()), spec.image, spec.frames, row.frame, what);
        }
    }
}

TEST_F (EditorPicture, ToggleShowsTheLowerFrameWhenItsStateEqualsLowerFrameWhenOn)
{
    makeEditor();
    struct Row
    {
        const char* id;
        int choice;
        int frame;
    };
    // Power shows frame 1 when on. The three levers show frame 0 when on.
    const Row rows[] = {
        { "Power", 1, 1 }, { "Power", 0, 0 }, // lamp: lit frame below, dark above
        { "Mode", 1, 0 },
        { "Mode", 0, 1 }, // lever up for Lim, down for Comp
        { "Link", 1, 0 },
        { "Link", 0, 1 }, // up for Stereo, down for DualM
        { "SC Listen", 1, 0 },
        { "SC Listen", 0, 1 }, // up for On, down for Off
    };
    for (const auto& row : rows)
    {
        setChoice (row.id, row.choice);
        const auto what = juce::String (row.id) + " choice " + juce::String (row.choice);
        EXPECT_EQ (toggle (row.id).getToggleState(), row.choice == 1) << what;
        EXPECT_EQ (toggle (row.id).getFrameIndex(), row.frame) << what;
        // Each of these toggles is matched against exactly two frames.
        expectShowsFrame (toggle (row.id), controlFor (row.id).image, 2, row.frame, what);
    }
}

// The frame is 2 - choice, so the top frame (0) belongs to the last choice.
TEST_F (EditorPicture, VuLeverCountsItsFramesFromTheEnd)
{
    makeEditor();
    struct Row
    {
        int choice;
        int frame;
    };
    // In: bottom frame (lever down); GR: middle (right); Out: top (up).
    for (const auto& row : { Row { 0, 2 }, Row { 1, 1 }, Row { 2, 0 } })
    {
        setChoice ("VU Mode", row.choice);
        EXPECT_EQ (vuLever().getValue(), (double) row.choice);
        EXPECT_EQ (vuLever().getFrameIndex(), row.frame) << "choice " << row.choice;
        expectShowsFrame (vuLever(), "SwitchVUMeter_png", 3, row.frame, "VU Mode choice " + juce::String (row.choice));
    }
}

TEST_F (EditorPicture, NeedleFrameIsTheValueTimesAHundredTruncated)
{
    makeEditor();
    editor->stopTimer();
    struct Row
    {
        double value;
        int frame;
    };
    // The frame is value × 100 truncated and clamped to 0..100. So 1.7 shows 100, -0.2 shows 0,
    // and 0.7071… gives 70.71, which shows 70.
    const Row rows[] = {
        { 0.5, 50 },
        { 1.0, 100 },
        { 1.7, 100 },
        { -0.2, 0 },
        { 0.999, 99 },
        { 0.0, 0 },
        // resting in GR mode right after preparation
        { 0.7071067690849304, 70 },
        // resting in GR mode at idle
        { 0.6939334273338318, 69 },
    };
    for (const auto& row : rows)
    {
        needle().setValue (row.value);
        EXPECT_EQ (needle().getFrameIndex(), row.frame) << row.value;
        expectShowsFrame (needle(), "VUNeedle_png", 101, row.frame, "needle at " + juce::String (row.value));
    }
}

TEST_F (EditorPicture, InvertedMeterShowsTheLastFrameAtZero)
{
    // No editor is needed; the meter stands alone. Inverted, the frame is 100 - value × 100, so 0
    // shows 100, 1 shows 0 and 0.25 shows 75.
    Quill::ImageMeter meter (needleBounds, Quill::loadProductImage ("VUNeedle_png"), 101, true);
    EXPECT_EQ (meter.getFrameIndex(), 100);
    meter.setValue (1.0);
    EXPECT_EQ (meter.getFrameIndex(), 0);
    meter.setValue (0.25);
    EXPECT_EQ (meter.getFrameIndex(), 75);
}

TEST_F (EditorPicture, TheReferenceComparisonNoticesOneControlAFrameAway)
{
    makeEditor();
    editor->stopTimer();
    const auto before = snapshot();
    // Two snapshots of an unchanged panel must be identical. Otherwise the differences measured
    // below could come from noise.
    EXPECT_EQ (comparePictures (before, snapshot()).meanAbsoluteDifference, 0.0) << "rendering is repeatable";

    struct Row
    {
        const char* id;
        float value;
    };
    // Each change is one frame from the default. Input goes 50 → 51, Release 50 → 49, and SC High
    // 0 → 1.
    for (const auto& row : { Row { "Input", 0.515f }, Row { "Release", 0.495f }, Row { "SC High", 0.015f } })
    {
        const float old = value (row.id);
        setParameter (row.id, row.value);
        const auto difference = comparePictures (before, snapshot());
        // Asserts the step really is exactly one frame. That makes the check below test the
        // comparison's sensitivity, not the size of the change.
        ASSERT_EQ (std::abs (knob (row.id).getFrameIndex() - (int) (100.0f * old)), 1) << row.id;
        EXPECT_FALSE (difference.isSmall()) << row.id << ": " << difference.describe();
        // Restored so that the next row is compared against the same starting picture, with only
        // its own change.
        setParameter (row.id, old);
    }

    // 0.01 × 100 = 1, one frame above the resting frame 0.
    needle().setValue (0.01);
    EXPECT_FALSE (comparePictures (before, snapshot()).isSmall()) << "needle one frame up";
}
