/*
 * Builds the family's editor window and binds its controls to the processor's parameters. The
 * constructor sizes the window from the panel artwork and keeps the credits page behind
 * everything. Each add call then makes a control a child whose component ID is its parameter's ID,
 * which both the attachments and getControlParameterIndex rely on. Meters and clip lamps live in
 * maps keyed by meter index, and timerCallback copies the engine's meter values into them. The
 * preference setters restyle the controls and record each choice in the window's settings.
 */
#include "BaseEditor.h"

#include "Filmstrip.h"
#include "shared/base_processor/BaseProcessor.h"

namespace Quill
{

namespace
{
constexpr int bannerFrames = 2;
constexpr int settingsButtonFrames = 2;
} // namespace

BaseEditor::BaseEditor (BaseProcessor& p, ProductInfo productInfo)
    : juce::AudioProcessorEditor (p),
      baseProcessor (p),
      product (std::move (productInfo)),
      menu (*this),
      presetManager (p),
      about (product.aboutPicture, product.version, product.buildNumber)
{
    setOpaque (true);

    // The artwork is made at twice the editor's resolution.
    const auto& panel = product.background;
    // Half the artwork's size plus the bottom bar: a 1200 by 800 panel gives a 600 by 429 window.
    setBounds (0, 0, panel.getWidth() / 2, panel.getHeight() / 2 + bottomBarHeight);

    addAndMakeVisible (background);
    // Clicks on the panel also reach this editor's mouseUp, which opens the menu on a right click;
    // the destructor removes the listener.
    background.addMouseListener (this, false);
    background.setImage (panel);

    addAndMakeVisible (bannerButton);
    bannerButton.setImage (loadCommonImage ("banner_png"), bannerFrames);
    bannerButton.onClick = [this] { product.makerWebSite.launchInDefaultBrowser(); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (loadCommonImage ("settings_png"), settingsButtonFrames);
    settingsButton.onClick = [this] { menu.show(); };

    aboutButton.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutButton);
    aboutButton.onClick = [this] { showAbout(); };

    // The credits page is a permanent child kept at the back; showAbout raises it rather than
    // adding it.
    addAndMakeVisible (about);
    about.toBack();
}

BaseEditor::~BaseEditor()
{
    // Stopped first, so no meter update runs while the editor's members are being destroyed.
    stopTimer();
    background.removeMouseListener (this);
}

void BaseEditor::mouseUp (const juce::MouseEvent& e)
{
    // Only a right-button event opens the menu; other clicks on the panel do nothing here.
    if (e.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void BaseEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int b = bottomBarHeight;
    background.setBounds (0, 0, w, h - b);
    bannerButton.setBounds (2, h - b + 2, 171, 27);
    // The bottom-bar items are placed from the window's right and bottom edges, so they keep their
    // distance from that corner whatever the panel's size.
    presetManager.setBounds (w - 500, h - 28, 120, 20);
    settingsButton.setBounds (w - 46, h - 28, 23, 27);
    about.setBounds (0, 0, w, h - b);
}

void BaseEditor::registerControl (juce::Component& control, int parameterIndex)
{
    addAndMakeVisible (control);
    // The component ID is the parameter's ID, the key that the attachments and
    // getControlParameterIndex use to find the parameter again.
    control.setComponentID (baseProcessor.getParameterId (parameterIndex));
}

template <typename Slider>
Slider& BaseEditor::addSlider (juce::OwnedArray<Slider>& owner, std::unique_ptr<Slider> slider, int parameterIndex,
                               juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment>& attachments)
{
    auto& added = *owner.add (std::move (slider));
    registerControl (added, parameterIndex);
    // The attachment is made only after registerControl has set the ID, because it looks the
    // parameter up by the control's component ID.
    attachments.add (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        baseProcessor.getValueTreeState(), added.getComponentID(), added));
    return added;
}

Knob& BaseEditor::addKnob (std::unique_ptr<Knob> knob, int parameterIndex)
{
    return addSlider (knobs, std::move (knob), parameterIndex, knobAttachments);
}

Toggle& BaseEditor::addToggle (std::unique_ptr<Toggle> toggle, int parameterIndex)
{
    auto& added = *toggles.add (std::move (toggle));
    registerControl (added, parameterIndex);
    const auto id = added.getComponentID();
    // A toggle whose ID names no parameter gets a null entry, so it stays unattached while the
    // array still gains one entry per toggle.
    toggleAttachments.add (baseProcessor.getValueTreeState().getParameter (id) != nullptr
                               ? std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (baseProcessor.getValueTreeState(), id, added)
                               : nullptr);
    return added;
}

ThreeWaySwitch& BaseEditor::addThreeWaySwitch (std::unique_ptr<ThreeWaySwitch> lever, int parameterIndex)
{
    return addSlider (switches, std::move (lever), parameterIndex, switchAttachments);
}

Meter& BaseEditor::addMeter (std::unique_ptr<Meter> meter, int meterIndex)
{
    // A second meter with the same index replaces the first; the old component is destroyed and so
    // leaves the window.
    auto& slot = meters[meterIndex];
    slot = std::move (meter);
    addAndMakeVisible (*slot);
    return *slot;
}

ClipLamp& BaseEditor::addClipLamp (std::unique_ptr<ClipLamp> lamp, int meterIndex)
{
    auto& slot = clipLamps[meterIndex];
    slot = std::move (lamp);
    addAndMakeVisible (*slot);
    return *slot;
}

Meter* BaseEditor::getMeter (int meterIndex) const
{
    const auto found = meters.find (meterIndex);
    // An index with nothing registered gives null, and find leaves the map unchanged where
    // operator[] would insert an empty slot.
    return found != meters.end() ? found->second.get() : nullptr;
}

ClipLamp* BaseEditor::getClipLamp (int meterIndex) const
{
    const auto found = clipLamps.find (meterIndex);
    return found != clipLamps.end() ? found->second.get() : nullptr;
}

void BaseEditor::applyStoredSettings()
{
    // The file is loaded before the choices are read. Each choice then goes through its setter,
    // which also stores it back into settings.
    settings.load();
    const auto stored = settings.getChoices();
    setKnobMode (stored.knobMode);
    setKnobSensitivity (stored.knobSensitivity);
    setUiSize (stored.uiSize);
}

void BaseEditor::setKnobMode (UserSettings::KnobMode mode)
{
    settings.set (mode);
    // Vertical linear knobs keep their style; only the rotary knobs switch between circular and
    // drag modes.
    const auto style = mode == UserSettings::KnobMode::circular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;
    for (auto* knob : knobs)
        if (knob->getSliderStyle() != juce::Slider::LinearVertical)
            knob->setSliderStyle (style);
}

void BaseEditor::setKnobSensitivity (UserSettings::KnobSensitivity sensitivity)
{
    settings.set (sensitivity);
    for (auto* knob : knobs)
        knob->setMouseDragSensitivity (UserSettings::dragPixels (sensitivity));
}

void BaseEditor::setUiSize (UserSettings::UiSize size)
{
    settings.set (size);
    // The scale is the process's: every window of every instance follows the last choice.
    juce::Desktop::getInstance().setGlobalScaleFactor (UserSettings::scaleFactor (size));
}

void BaseEditor::showAbout()
{
    // Raising the page above every sibling covers the panel and its controls; passing true also
    // gives it keyboard focus.
    about.toFront (true);
}

BaseEditor::Parts BaseEditor::partsForTests() noexcept
{
    return { background, settingsButton, aboutButton, bannerButton, presetManager, about };
}

void BaseEditor::placeAboutHotSpot (juce::Rectangle<int> area)
{
    aboutButton.setBounds (area);
}

void BaseEditor::placeVersionLabel (juce::Point<int> topLeft)
{
    about.versionLabel.setTopLeftPosition (topLeft);
}

int BaseEditor::getControlParameterIndex (juce::Component& c)
{
    const auto id = c.getComponentID();
    // A component that was never registered has an empty ID and reports -1, and so does an ID that
    // names no parameter.
    if (id.isEmpty())
        return -1;
    if (auto* parameter = baseProcessor.getValueTreeState().getParameter (id))
        return parameter->getParameterIndex();
    return -1;
}

void BaseEditor::timerCallback()
{
    const auto& engine = baseProcessor.dsp();
    // Each meter reads the engine's value at its own index, once per timer tick.
    for (const auto& [index, meter] : meters)
        meter->setValue (engine.getMeterValue (index));

    // A lamp lights at a meter value of 1.0 or more: 0.99 leaves it dark, and exactly 1.0 lights
    // it.
    for (const auto& [index, lamp] : clipLamps)
        lamp->setLit (engine.getMeterValue (index) >= 1.0);
}

} // namespace Quill
