#pragma once

#include "About.h"
#include "Buttons.h"
#include "Knob.h"
#include "Menu.h"
#include "Meters.h"
#include "PresetManager.h"
#include "ProductInfo.h"
#include "ThreeWaySwitch.h"
#include "Toggle.h"
#include "UserSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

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
    static constexpr int bottomBarHeight = 29;

    BaseEditor (BaseProcessor& p, ProductInfo productInfo);
    ~BaseEditor() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& c) override;
    void timerCallback() override;

    // Controls become children bound to the parameter with the given index; meters and clip
    // lamps follow the engine's meter with the given index.
    Knob& addKnob (std::unique_ptr<Knob> knob, int parameterIndex);
    Toggle& addToggle (std::unique_ptr<Toggle> toggle, int parameterIndex);
    ThreeWaySwitch& addThreeWaySwitch (std::unique_ptr<ThreeWaySwitch> lever, int parameterIndex);
    Meter& addMeter (std::unique_ptr<Meter> meter, int meterIndex);
    ClipLamp& addClipLamp (std::unique_ptr<ClipLamp> lamp, int meterIndex);

    // Reads the user's settings file and applies it to the controls registered so far.
    void applyStoredSettings();

    // A preference applied to this window and kept in its copy of the settings; the menu saves it.
    void setKnobMode (UserSettings::KnobMode mode);
    void setKnobSensitivity (UserSettings::KnobSensitivity sensitivity);
    void setUiSize (UserSettings::UiSize size);

    void showAbout();

    BaseProcessor& getBaseProcessor() const noexcept { return baseProcessor; }
    const ProductInfo& getProductInfo() const noexcept { return product; }
    Menu& getMenu() noexcept { return menu; }
    UserSettings& getUserSettings() noexcept { return settings; }
    const UserSettings& getUserSettings() const noexcept { return settings; }
    const juce::OwnedArray<Knob>& getKnobs() const noexcept { return knobs; }
    const juce::OwnedArray<Toggle>& getToggles() const noexcept { return toggles; }
    const juce::OwnedArray<ThreeWaySwitch>& getSwitches() const noexcept { return switches; }
    Meter* getMeter (int meterIndex) const;
    ClipLamp* getClipLamp (int meterIndex) const;
    int getNumMeters() const noexcept { return (int) meters.size(); }
    int getNumClipLamps() const noexcept { return (int) clipLamps.size(); }

    // The one way in for tests and tools that look at the window's fixed parts.
    struct Parts
    {
        juce::ImageComponent& background;
        ImageButton& settingsButton;
        TransparentButton& aboutButton;
        ImageButton& bannerButton;
        PresetManager& presetManager;
        About& about;
    };
    Parts partsForTests() noexcept;

protected:
    // Where the product's panel has the nameplate that opens the credits, and where the credits
    // page shows its version line.
    void placeAboutHotSpot (juce::Rectangle<int> area);
    void placeVersionLabel (juce::Point<int> topLeft);

private:
    void registerControl (juce::Component& control, int parameterIndex);
    template <typename Slider>
    Slider& addSlider (juce::OwnedArray<Slider>& owner, std::unique_ptr<Slider> slider, int parameterIndex,
                       juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment>& attachments);

    BaseProcessor& baseProcessor;
    const ProductInfo product;
    UserSettings settings;
    Menu menu;
    juce::ImageComponent background { "" };
    ImageButton settingsButton { {}, 1, {} };
    TransparentButton aboutButton { "TransparentButton" };
    ImageButton bannerButton { {}, 1, {} };
    PresetManager presetManager;
    About about;
    // Declared before their attachments, so that each attachment goes before the control it observes.
    juce::OwnedArray<Knob> knobs;
    juce::OwnedArray<Toggle> toggles;
    juce::OwnedArray<ThreeWaySwitch> switches;
    std::map<int, std::unique_ptr<Meter>> meters;
    std::map<int, std::unique_ptr<ClipLamp>> clipLamps;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachments;
    juce::OwnedArray<juce::AudioProcessorValueTreeState::SliderAttachment> switchAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseEditor)
};

} // namespace Quill
