#include "BaseEditor.h"

#include "../base_processor/BaseProcessor.h"
#include "Filmstrip.h"
#include "PluginBinaryData.h"

namespace Quill
{

namespace
{
const char* const makerWebSite = "https://www.quillmore.com";
} // namespace

BaseEditor::BaseEditor (BaseProcessor& p)
    : juce::AudioProcessorEditor (p),
      baseProcessor (p),
      menu (*this),
      presetManager (p),
      about (JucePlugin_VersionString, QUILL_PRODUCT_BUILD_NUMBER)
{
    setOpaque (true);

    const auto panel = juce::ImageCache::getFromMemory (PluginBinaryData::Background_png, PluginBinaryData::Background_pngSize);
    editorWidth = panel.getWidth() / 2;
    editorHeight = panel.getHeight() / 2 + bottomBarHeight;
    setBounds (0, 0, editorWidth, editorHeight);

    addAndMakeVisible (background);
    background.addMouseListener (this, false);
    background.setImage (panel);

    addAndMakeVisible (bannerButton);
    bannerButton.setImage (loadCommonImage ("banner_png"), 2);
    bannerButton.onClick = [] { juce::URL (makerWebSite).launchInDefaultBrowser(); };

    addAndMakeVisible (settingsButton);
    settingsButton.setImage (loadCommonImage ("settings_png"), 2);
    settingsButton.onClick = [this] { menu.show(); };

    aboutButton.setBounds (115, 105, 75, 75);
    addAndMakeVisible (aboutButton);
    aboutButton.onClick = [this] { about.toFront (true); };

    addAndMakeVisible (about);
    about.toBack();
}

BaseEditor::~BaseEditor()
{
    stopTimer();
    background.removeMouseListener (this);

    for (juce::HashMap<int, Meter*>::Iterator it (meters); it.next();)
        delete it.getValue();
    meters.clear();
    for (juce::HashMap<int, ClipLamp*>::Iterator it (clipLamps); it.next();)
        delete it.getValue();
    clipLamps.clear();

    // Attachments go before the controls they observe.
    switchAttachments.clear();
    toggleAttachments.clear();
    knobAttachments.clear();
}

void BaseEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        menu.show();
}

void BaseEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void BaseEditor::resized()
{
    const int w = editorWidth;
    const int h = editorHeight;
    const int b = bottomBarHeight;
    background.setBounds (0, 0, w, h - b);
    bannerButton.setBounds (2, h - b + 2, 171, 27);
    presetManager.setBounds (w - 500, h - 28, 120, 20);
    settingsButton.setBounds (w - 46, h - 28, 23, 27);
    about.setBounds (0, 0, w, h - b);
}

void BaseEditor::registerControl (juce::Component& control, int parameterIndex)
{
    control.setVisible (true);
    addAndMakeVisible (control);
    control.setComponentID (baseProcessor.parameterIds[(size_t) parameterIndex]);
}

void BaseEditor::addKnob (Knob* knob, int parameterIndex)
{
    knobs.add (knob);
    registerControl (*knob, parameterIndex);
    knobAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
        baseProcessor.valueTreeState, knob->getComponentID(), *knob));
}

void BaseEditor::addToggle (Toggle* toggle, int parameterIndex)
{
    toggles.add (toggle);
    registerControl (*toggle, parameterIndex);
    const auto id = toggle->getComponentID();
    toggleAttachments.add (baseProcessor.valueTreeState.getParameter (id) != nullptr
                               ? new juce::AudioProcessorValueTreeState::ButtonAttachment (baseProcessor.valueTreeState, id, *toggle)
                               : nullptr);
}

void BaseEditor::addThreeWaySwitch (ThreeWaySwitch* lever, int parameterIndex)
{
    switches.add (lever);
    registerControl (*lever, parameterIndex);
    switchAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (
        baseProcessor.valueTreeState, lever->getComponentID(), *lever));
}

void BaseEditor::addMeter (Meter* meter, int meterIndex)
{
    if (auto* previous = meters[meterIndex])
        delete previous;
    meter->setVisible (true);
    addAndMakeVisible (meter);
    meters.set (meterIndex, meter);
}

void BaseEditor::applyStoredSettings()
{
    const auto stored = Menu::readSettingsFile (menu.settingsPath);
    menu.setKnobMode (stored.knobMode);
    menu.setKnobSensitivity (stored.knobSensitivity);
    menu.setUiSize (stored.uiSize);
}

int BaseEditor::getControlParameterIndex (juce::Component& c)
{
    const auto id = c.getComponentID();
    if (id.isEmpty())
        return -1;
    if (auto* parameter = baseProcessor.valueTreeState.getParameter (id))
        return parameter->getParameterIndex();
    return -1;
}

void BaseEditor::timerCallback()
{
    for (juce::HashMap<int, Meter*>::Iterator it (meters); it.next();)
        it.getValue()->setValue (baseProcessor.dsp->getMeterValue (it.getKey()));

    for (juce::HashMap<int, ClipLamp*>::Iterator it (clipLamps); it.next();)
    {
        const bool lit = baseProcessor.dsp->getMeterValue (it.getKey()) >= 1.0;
        if (lit != it.getValue()->lit)
        {
            it.getValue()->lit = lit;
            it.getValue()->repaint();
        }
    }
}

} // namespace Quill
