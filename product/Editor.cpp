#include "Editor.h"

#include "Processor.h"

namespace Quill
{

namespace
{
struct ToggleSpec
{
    const char* image;
    int x, y;
    int parameterIndex;
    bool lowerFrameWhenOn;
};

struct KnobSpec
{
    const char* image;
    int centreX, centreY, size;
    int parameterIndex;
};

constexpr ToggleSpec leftToggles[] = {
    { "SwitchPower_png", 150, 75, 0, true },
    { "SwitchMode_png", 115, 212, 1, false },
    { "SwitchLink_png", 189, 212, 2, false },
};

constexpr KnobSpec knobSpecs[] = {
    { "KnobALeft_png", 313, 95, 71, 3 },   // Input
    { "KnobARight_png", 964, 95, 71, 4 },  // MakeUp
    { "KnobALeft_png", 313, 238, 71, 5 },  // Thresh
    { "KnobALeft_png", 964, 238, 71, 8 },  // Mix
    { "KnobBLeft_png", 450, 95, 86, 9 },   // SC High
    { "KnobBLeft_png", 450, 238, 86, 10 }, // SC Low
    { "KnobBRight_png", 829, 95, 86, 6 },  // Attack
    { "KnobBRight_png", 829, 238, 86, 7 }, // Release
};

constexpr int vuModeIndex = 12;
constexpr int scListenIndex = 11;
constexpr int inputIndex = 3;
constexpr int makeUpIndex = 4;
} // namespace

FerrovoxEditor::FerrovoxEditor (FerrovoxProcessor& p)
    : BaseEditor (p),
      processor (p)
{
    for (const auto& spec : leftToggles)
    {
        auto* toggle = new Toggle (spec.image, { spec.x, spec.y, 0, 0 });
        toggle->lowerFrameWhenOn = spec.lowerFrameWhenOn;
        addToggle (toggle, spec.parameterIndex);
    }

    addThreeWaySwitch (new ThreeWaySwitch ("SwitchVUMeter_png", { 1078, 70, 44, 44 }), vuModeIndex);
    addToggle (new Toggle ("SwitchSCListen_png", { 1078, 212, 0, 0 }), scListenIndex);

    for (const auto& spec : knobSpecs)
    {
        auto* knob = new Knob (spec.image, { spec.centreX, spec.centreY, spec.size, spec.size });
        if (spec.parameterIndex == inputIndex || spec.parameterIndex == makeUpIndex)
        {
            // A right-button drag on either knob trades drive against make-up gain.
            knob->onRightMouseDown = [this] { setLinkEnabled (true); };
            knob->onRightMouseUp = [this] { setLinkEnabled (false); };
        }
        addKnob (knob, spec.parameterIndex);
    }

    addMeter (new ImageMeter ({ 580, 100, 123, 78 }, "VUNeedle_png", 101, false), 0);

    if (! isTimerRunning())
        startTimer (meterIntervalMs);

    aboutButton.setBounds (530, 260, 215, 55);
    about.versionLabel.setTopLeftPosition (editorWidth - 140, 15);

    applyStoredSettings();
}

FerrovoxEditor::~FerrovoxEditor()
{
    // A window closed in the middle of a right-button drag never sees the release; the link
    // must not stay on for the rest of the session.
    setLinkEnabled (false);
}

juce::AudioProcessorEditor* FerrovoxProcessor::createEditor()
{
    return new FerrovoxEditor (*this);
}

void FerrovoxEditor::setLinkEnabled (bool shouldBeEnabled)
{
    if (processor.inputMakeUpLink != nullptr)
        processor.inputMakeUpLink->enabled = shouldBeEnabled;
}

} // namespace Quill
