/*
 * Builds the front panel from the generated layout rows. Each row becomes a toggle, three-way
 * switch or knob, registered with the base editor under its control's processor index. The needle
 * meter, the about hot spot and the version label are then placed, and stored settings are applied
 * last. The base editor receives artwork loaded from binary resources through makeProductInfo. A
 * right-button press on the input or make-up knob turns the processor's input/make-up link on
 * until release, and the destructor turns it off.
 */
#include "Editor.h"

#include "PanelLayout.h"
#include "Parameters.h"
#include "Processor.h"

#include "PluginBinaryData.h"
#include "shared/gui/Filmstrip.h"

namespace Quill
{

namespace
{
const char* const makerWebSite = "https://www.quillmore.com";
const char* const accountPage = "https://www.quillmore.com/account";
const char* const webManual = "https://www.quillmore.com/files/content/products/ferrovox/Quillmore_Ferrovox_Manual.pdf";

constexpr int needleMeterIndex = 0;

// Copies a layout rectangle field by field, keeping its top-left corner and size.
juce::Rectangle<int> rectangleOf (PanelRect r) { return { r.x, r.y, r.width, r.height }; }
} // namespace

juce::Image loadProductImage (const char* identifier)
{
    int size = 0;
    // The resource lookup reports the byte count through size, which starts at zero.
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
    for (const auto& row : panelControls)
    {
        const auto control = controlOf (row);
        const auto image = loadProductImage (row.filmstrip);
        switch (row.part)
        {
            case PanelPart::toggle:
            {
                // Only the row's top-left corner is passed; width and height go in as zero.
                auto toggle = std::make_unique<Toggle> (image, juce::Rectangle<int> { row.bounds.x, row.bounds.y, 0, 0 });
                toggle->lowerFrameWhenOn = row.lowerFrameWhenOn;
                addToggle (std::move (toggle), indexOf (control));
                break;
            }
            case PanelPart::threeWaySwitch:
                addThreeWaySwitch (std::make_unique<ThreeWaySwitch> (image, rectangleOf (row.bounds)), indexOf (control));
                break;
            case PanelPart::knob:
            {
                const auto centre = knobCentre (row);
                // Knobs are placed by their centre, not their corner. For example, bounds at x 100
                // with width 41 give a centre x of 120.
                auto knob = std::make_unique<Knob> (image, juce::Rectangle<int> { centre.x, centre.y, row.bounds.width, row.bounds.height });
                if (control == Control::input || control == Control::makeUp)
                {
                    // A right-button drag on either knob trades drive against make-up gain.
                    knob->onRightMouseDown = [this] { setLinkEnabled (true); };
                    knob->onRightMouseUp = [this] { setLinkEnabled (false); };
                }
                addKnob (std::move (knob), indexOf (control));
                break;
            }
        }
    }

    addMeter (std::make_unique<ImageMeter> (rectangleOf (panelNeedle.bounds), loadProductImage (panelNeedle.filmstrip), panelNeedle.frames, false),
              needleMeterIndex);

    // The timer is started only if it is not already running, so an existing schedule is kept.
    if (! isTimerRunning())
        startTimer (meterIntervalMs);

    placeAboutHotSpot (rectangleOf (panelNameplate));
    placeVersionLabel ({ panelVersionLabel.x, panelVersionLabel.y });

    // This runs after every control and the meter have been added.
    applyStoredSettings();
}

FerrovoxEditor::~FerrovoxEditor()
{
    // A window closed in the middle of a right-button drag never sees the release; the link
    // must not stay on for the rest of the session.
    setLinkEnabled (false);
}

void FerrovoxEditor::setLinkEnabled (bool shouldBeEnabled)
{
    // Without a link object on the processor, the call does nothing.
    if (processor.inputMakeUpLink != nullptr)
        processor.inputMakeUpLink->enabled = shouldBeEnabled;
}

} // namespace Quill
