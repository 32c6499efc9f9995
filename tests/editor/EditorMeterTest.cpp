/*
 * Checks that the editor's needle follows the DSP meter. A 41 ms timer copies
 * processor->dsp().getMeterValue(0) into the needle, and its filmstrip frame is then the value
 * times 100, truncated. The tests drive audio with processSilence or processSine, call
 * letTheTimerRun, and then compare the needle's value and frame with the engine through
 * expectNeedleShowsTheEngine. They cover the gain reduction rest, the In and Out modes, power off,
 * VU mode changes, repaint suppression, label clamping and the clip lamp.
 */
#include "EditorTestSupport.h"

#include <iomanip>

using namespace EditorTest;

namespace
{
// -15 dBFS peak: with the meter's +15 dB the channel mean peaks at 1, and the needle
// settles at the mean of a rectified sine, 2 / pi.
constexpr float minus15dBFS = 0.17782794100389228f;
// The value of 2 / pi.
constexpr double rectifiedSineMean = 0.6366197723675814;

struct EditorMeter : EditorFixture
{
    void setChoice (const char* id, int index)
    {
        // Choice parameters are set by index, converted to the parameter's 0 to 1 range.
        setParameter (id, parameter (id).convertTo0to1 ((float) index));
    }

    // Lets the 41 ms timer run a few times; on a busy machine it waits a little longer for
    // the needle to catch up.
    void letTheTimerRun()
    {
        runMessageLoop (150);
        // Allows up to 40 extra rounds of 50 ms, 2 seconds in all, and stops as soon as the needle
        // equals the engine's value.
        for (int i = 0; i < 40 && needle().getValue() != processor->dsp().getMeterValue (0); ++i)
            runMessageLoop (50);
    }

    void expectNeedleShowsTheEngine (int frame, const char* what)
    {
        EXPECT_EQ (needle().getValue(), processor->dsp().getMeterValue (0)) << what;
        EXPECT_EQ (needle().getFrameIndex(), frame) << what << ", value " << needle().getValue();
    }
};
} // namespace

TEST_F (EditorMeter, TimerRunsEvery41Milliseconds)
{
    makeEditor();
    EXPECT_TRUE (editor->isTimerRunning());
    EXPECT_EQ (editor->getTimerInterval(), 41);
}

TEST_F (EditorMeter, NeedleShowsZeroUntilTheFirstTick)
{
    prepare();
    makeEditor();
    EXPECT_EQ (needle().getValue(), 0.0);
    EXPECT_EQ (needle().getFrameIndex(), 0);
    letTheTimerRun();
    // 100 × 0.70710677 = 70.7, which truncates to frame 70.
    EXPECT_EQ (needle().getValue(), 0.7071067690849304) << "GR rest right after preparation";
    EXPECT_EQ (needle().getFrameIndex(), 70);
}

TEST_F (EditorMeter, InGainReductionModeTheNeedleRestsAtTheIdleGain)
{
    // 0.7071067811865476 x the idle gain 0.98137, in single precision.
    makeEditor();
    // The editor is made before preparation here, the reverse of the previous test.
    prepare (48000.0);
    processSilence (5.0);
    const double before = needle().getValue();
    EXPECT_NE (before, processor->dsp().getMeterValue (0)) << "only the timer moves the needle";
    letTheTimerRun();
    // 100 × 0.6939 = 69.4, which gives frame 69.
    EXPECT_EQ (needle().getValue(), 0.6939334273338318) << std::setprecision (17) << needle().getValue();
    expectNeedleShowsTheEngine (69, "GR at idle");
}

TEST_F (EditorMeter, At44100HzTheIdleNeedleShowsTheSameFrame)
{
    makeEditor();
    prepare (44100.0);
    processSilence (5.0);
    letTheTimerRun();
    // The engine lands one float step above the 48 kHz value here.
    EXPECT_NEAR (needle().getValue(), 0.6939334273338318, 1.0e-7) << std::setprecision (17) << needle().getValue();
    expectNeedleShowsTheEngine (69, "GR at idle, 44.1 kHz");
}

TEST_F (EditorMeter, GainReductionPullsTheNeedleDown)
{
    makeEditor();
    prepare();
    setParameter ("Input", 1.0f);
    setParameter ("Thresh", 0.0f);
    processSine (0.5f, 1000.0, 2.0);
    letTheTimerRun();
    EXPECT_LT (needle().getFrameIndex(), 60) << "a loud signal into full drive compresses";
    // Frame 100 × value is truncated after converting to float, the same way as for the needle.
    expectNeedleShowsTheEngine ((int) (100.0f * (float) processor->dsp().getMeterValue (0)), "GR under load");
}

TEST_F (EditorMeter, InAndOutModesFollowTheLevel)
{
    // All dry in Out mode: the output is the delayed input, so both modes read the same sine.
    const struct
    {
        const char* name;
        int vuMode;
        float mix;
    } modes[] = { { "In", 0, 1.0f }, { "Out", 2, 0.0f } };
    for (const auto& mode : modes)
    {
        SCOPED_TRACE (mode.name);
        // A fresh processor for each mode, so that the previous pass's parameters and meter state
        // do not carry over.
        processor = std::make_unique<Quill::FerrovoxProcessor>();
        setChoice ("VU Mode", mode.vuMode);
        setParameter ("Mix", mode.mix);
        makeEditor();
        prepare();
        // The needle glides down from the GR rest it was prepared with.
        processSilence (3.0);
        letTheTimerRun();
        expectNeedleShowsTheEngine (0, "silence");

        processSine (minus15dBFS, 1000.0, 3.0);
        letTheTimerRun();
        // Frame 63 is 100 × 0.6366 = 63.66, truncated.
        EXPECT_NEAR (needle().getValue(), rectifiedSineMean, 0.005);
        expectNeedleShowsTheEngine (63, "-15 dBFS sine");
        editor.reset();
    }
}

TEST_F (EditorMeter, SwitchingThePowerOffDropsTheNeedleToZeroAtOnce)
{
    makeEditor();
    prepare();
    processSilence (1.0);
    letTheTimerRun();
    ASSERT_GT (needle().getFrameIndex(), 60);

    setChoice ("Power", 0);
    // 512 / 44100 seconds is a single 512-sample block at 44.1 kHz.
    processSilence (512.0 / 44100.0);
    letTheTimerRun();
    EXPECT_EQ (needle().getValue(), 0.0);
    expectNeedleShowsTheEngine (0, "power off");

    setChoice ("Power", 1);
    processSilence (512.0 / 44100.0);
    letTheTimerRun();
    EXPECT_GT (needle().getFrameIndex(), 60) << "the needle state kept running while off";
    expectNeedleShowsTheEngine (needle().getFrameIndex(), "power on again");
}

TEST_F (EditorMeter, NeedleFollowsTheVuModeChange)
{
    makeEditor();
    prepare();
    processSine (minus15dBFS, 1000.0, 1.0);
    for (const int mode : { 0, 1, 2, 0 })
    {
        setChoice ("VU Mode", mode);
        processSine (minus15dBFS, 1000.0, 3.0);
        letTheTimerRun();
        // The expected frame is derived from the needle's own value with the same truncation.
        const int expected = (int) ((float) 100 * needle().getValue());
        expectNeedleShowsTheEngine (expected, ("mode " + juce::String (mode)).toRawUTF8());
        EXPECT_GT (needle().getFrameIndex(), 40) << "mode " << mode;
    }
}

TEST_F (EditorMeter, RepeatingTheSameValueDoesNotRepaint)
{
    struct CountingMeter : Quill::ImageMeter
    {
        // 101 frames in a 123 by 78 box, cut from the VUNeedle_png strip.
        CountingMeter() : ImageMeter ({ 0, 0, 123, 78 }, Quill::loadProductImage ("VUNeedle_png"), 101, false) {}
        void paint (juce::Graphics& g) override
        {
            ++paints;
            ImageMeter::paint (g);
        }
        int paints = 0;
    } meter;

    // The meter is put on the desktop so that repaints are really delivered and counted.
    meter.addToDesktop (0);
    meter.setVisible (true);
    runMessageLoop (150);

    // Waits for a paint, for a second at most; a value that needs none waits the whole second.
    const auto paintsAfter = [&] (double v) {
        const int before = meter.paints;
        meter.setValue (v);
        for (int i = 0; i < 20 && meter.paints == before; ++i)
            runMessageLoop (50);
        return meter.paints - before;
    };
    EXPECT_GE (paintsAfter (0.5), 1);
    EXPECT_EQ (paintsAfter (0.5), 0) << "same value";
    EXPECT_EQ (paintsAfter (0.5 + 1.0e-17), 0) << "equal within the tolerance";
    EXPECT_GE (paintsAfter (0.51), 1) << "a new value";
    meter.removeFromDesktop();
}

TEST_F (EditorMeter, MeterLabelShowsTheClampedValue)
{
    Quill::ImageMeter meter ({ 0, 0, 123, 78 }, Quill::loadProductImage ("VUNeedle_png"), 101, false);
    juce::Label label;
    meter.label = &label;
    // With no valueToText set, the label shows the value as a plain string.
    meter.setValue (0.25);
    EXPECT_EQ (label.getText(), juce::String (0.25));
    meter.valueToText = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
    // 1.7 is clamped to 1.0 and shown as "100 %". Below, -0.2 is clamped to 0 and shown as "0 %".
    meter.setValue (1.7);
    EXPECT_EQ (meter.getValue(), 1.0);
    EXPECT_EQ (label.getText(), "100 %");
    meter.setValue (-0.2);
    EXPECT_EQ (label.getText(), "0 %");
}

TEST_F (EditorMeter, ClipLampLightsWhileTheNeedleIsAtFullTravel)
{
    setChoice ("VU Mode", 0);
    makeEditor();
    // The lamp is attached to meter 0. The editor starts with no clip lamps, so it is added here.
    auto& lamp = editor->addClipLamp (std::make_unique<Quill::ClipLamp>(), 0);
    lamp.setBounds (10, 10, 12, 12);
    EXPECT_EQ (editor->getClipLamp (0), &lamp);
    EXPECT_FALSE (lamp.isLit());

    prepare();
    processSine (1.0f, 1000.0, 2.0); // +15 dB on a full-scale sine: far past full travel
    letTheTimerRun();
    EXPECT_EQ (processor->dsp().getMeterValue (0), 1.0);
    EXPECT_TRUE (lamp.isLit());
    // A meter value of 1.0 gives frame 100, the last of the 101 frames.
    EXPECT_EQ (needle().getFrameIndex(), 100);

    processSilence (3.0);
    letTheTimerRun();
    EXPECT_FALSE (lamp.isLit());
}
