#include "Editor.h"

#include "Parameters.h"
#include "Processor.h"

namespace Quill
{

namespace
{
struct ToggleSpec
{
    const char* image;
    int x, y;
    Control control;
    bool lowerFrameWhenOn;
};

struct KnobSpec
{
    const char* image;
    int centreX, centreY, size;
    Control control;
};

constexpr ToggleSpec leftToggles[] = {
    { "SwitchPower_png", 150, 75, Control::power, true },
    { "SwitchMode_png", 115, 212, Control::mode, false },
    { "SwitchLink_png", 189, 212, Control::link, false },
};

constexpr KnobSpec knobSpecs[] = {
    { "KnobALeft_png", 313, 95, 71, Control::input },
    { "KnobARight_png", 964, 95, 71, Control::makeUp },
    { "KnobALeft_png", 313, 238, 71, Control::thresh },
    { "KnobALeft_png", 964, 238, 71, Control::mix },
    { "KnobBLeft_png", 450, 95, 86, Control::scHigh },
    { "KnobBLeft_png", 450, 238, 86, Control::scLow },
    { "KnobBRight_png", 829, 95, 86, Control::attack },
    { "KnobBRight_png", 829, 238, 86, Control::release },
};
} // namespace

FerrovoxEditor::FerrovoxEditor (FerrovoxProcessor& p)
    : BaseEditor (p),
      processor (p)
{
    for (const auto& spec : leftToggles)
    {
        auto* toggle = new Toggle (spec.image, { spec.x, spec.y, 0, 0 });
        toggle->lowerFrameWhenOn = spec.lowerFrameWhenOn;
        addToggle (toggle, indexOf (spec.control));
    }

    addThreeWaySwitch (new ThreeWaySwitch ("SwitchVUMeter_png", { 1078, 70, 44, 44 }), indexOf (Control::vuMode));
    addToggle (new Toggle ("SwitchSCListen_png", { 1078, 212, 0, 0 }), indexOf (Control::scListen));

    for (const auto& spec : knobSpecs)
    {
        auto* knob = new Knob (spec.image, { spec.centreX, spec.centreY, spec.size, spec.size });
        if (spec.control == Control::input || spec.control == Control::makeUp)
        {
            // A right-button drag on either knob trades drive against make-up gain.
            knob->onRightMouseDown = [this] { setLinkEnabled (true); };
            knob->onRightMouseUp = [this] { setLinkEnabled (false); };
        }
        addKnob (knob, indexOf (spec.control));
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
