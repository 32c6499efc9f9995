#include "Editor.h"

#include "Parameters.h"
#include "Processor.h"

#include "../shared/gui/Filmstrip.h"
#include "PluginBinaryData.h"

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

const char* const makerWebSite = "https://www.quillmore.com";
const char* const accountPage = "https://www.quillmore.com/account";
const char* const webManual = "https://www.quillmore.com/files/content/products/ferrovox/Quillmore_Ferrovox_Manual.pdf";

constexpr int needleFrames = 101;
constexpr int needleMeterIndex = 0;
} // namespace

juce::Image loadProductImage (const char* identifier)
{
    int size = 0;
    const char* data = PluginBinaryData::getNamedResource (identifier, size);
    return imageFromMemory (data, size);
}

ProductInfo makeProductInfo()
{
    ProductInfo info;
    info.name = JucePlugin_Name;
    info.version = FerrovoxProcessor::productVersion;
    info.buildNumber = FerrovoxProcessor::buildNumber;
    info.background = loadProductImage ("Background_png");
    info.aboutPicture = loadProductImage ("About_png");
    info.makerWebSite = juce::URL (makerWebSite);
    info.accountPage = juce::URL (accountPage);
    info.webManual = juce::URL (webManual);
    return info;
}

FerrovoxEditor::FerrovoxEditor (FerrovoxProcessor& p)
    : BaseEditor (p, makeProductInfo()),
      processor (p)
{
    for (const auto& spec : leftToggles)
    {
        auto toggle = std::make_unique<Toggle> (loadProductImage (spec.image), juce::Rectangle<int> { spec.x, spec.y, 0, 0 });
        toggle->lowerFrameWhenOn = spec.lowerFrameWhenOn;
        addToggle (std::move (toggle), indexOf (spec.control));
    }

    addThreeWaySwitch (std::make_unique<ThreeWaySwitch> (loadProductImage ("SwitchVUMeter_png"), juce::Rectangle<int> { 1078, 70, 44, 44 }),
                       indexOf (Control::vuMode));
    addToggle (std::make_unique<Toggle> (loadProductImage ("SwitchSCListen_png"), juce::Rectangle<int> { 1078, 212, 0, 0 }),
               indexOf (Control::scListen));

    for (const auto& spec : knobSpecs)
    {
        auto knob = std::make_unique<Knob> (loadProductImage (spec.image),
                                            juce::Rectangle<int> { spec.centreX, spec.centreY, spec.size, spec.size });
        if (spec.control == Control::input || spec.control == Control::makeUp)
        {
            // A right-button drag on either knob trades drive against make-up gain.
            knob->onRightMouseDown = [this] { setLinkEnabled (true); };
            knob->onRightMouseUp = [this] { setLinkEnabled (false); };
        }
        addKnob (std::move (knob), indexOf (spec.control));
    }

    addMeter (std::make_unique<ImageMeter> (juce::Rectangle<int> { 580, 100, 123, 78 }, loadProductImage ("VUNeedle_png"), needleFrames, false),
              needleMeterIndex);

    if (! isTimerRunning())
        startTimer (meterIntervalMs);

    placeAboutHotSpot ({ 530, 260, 215, 55 });
    placeVersionLabel ({ getWidth() - 140, 15 });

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
