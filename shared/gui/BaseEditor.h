#pragma once

#include "About.h"
#include "Buttons.h"
#include "Knob.h"
#include "Menu.h"
#include "Meters.h"
#include "PresetManager.h"
#include "ThreeWaySwitch.h"
#include "Toggle.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Quill
{

class BaseProcessor;

// The family's editor window: a photographed panel drawn at half the artwork's resolution, a
// bottom bar with the maker's banner and the settings button, controls bound to parameters by
// index, and a timer that moves the meters.
class BaseEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    static constexpr int meterIntervalMs = 41;

    explicit BaseEditor (BaseProcessor& p);
    ~BaseEditor() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& c) override;
    void timerCallback() override;

    void addKnob (Knob* knob, int parameterIndex);
    void addToggle (Toggle* toggle, int parameterIndex);
    void addThreeWaySwitch (ThreeWaySwitch* lever, int parameterIndex);
    void addMeter (Meter* meter, int meterIndex);
    void applyStoredSettings();

    BaseProcessor& baseProcessor;
    const int bottomBarHeight = 29;
    Menu menu;
    int editorWidth = 0;
    int editorHeight = 0;
    juce::ImageComponent background { "" };
    ImageButton settingsButton { {}, 1, {} };
    TransparentButton aboutButton { "TransparentButton" };
    ImageButton bannerButton { {}, 1, {} };
    PresetManager presetManager;
    About about;
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    juce::HashMap<int, Meter*> meters;
    juce::OwnedArray<ThreeWaySwitch> switches;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> switchAttachments;
    juce::HashMap<int, ClipLamp*> clipLamps;

private:
    void registerControl (juce::Component& control, int parameterIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseEditor)
};

} // namespace Quill
