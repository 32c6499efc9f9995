#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Quill
{

class BaseEditor;
class BaseProcessor;

// The settings menu behind the gear button, and the per-user preferences it keeps in
// "settings.json": knob mode, knob sensitivity and window scale.
class Menu
{
public:
    enum MenuChoice
    {
        knobModeLinear = 1,
        knobModeCircular = 2,
        knobSensitivityNormal = 3,
        knobSensitivityMedium = 4,
        knobSensitivityLow = 5,
        uiSizeXS = 6,
        uiSizeS = 7,
        uiSizeM = 8,
        uiSizeL = 9,
        uiSizeXL = 10,
        uiSizeXXL = 11,
        checkForUpdates = 12,
        openManual = 13,
        showAbout = 14,
        showPluginInfo = 15,
        saveUserPreset = 16
    };

    explicit Menu (BaseEditor& owner);
    virtual ~Menu();

    // Opens the menu at the mouse, attached to the editor so that it closes with it.
    void show();
    juce::PopupMenu buildMenu() const;
    void menuAction (int itemId);

    void setKnobMode (int choice);
    void setKnobSensitivity (int choice);
    void setUiSize (int choice);

    // Writes the preferences. The file is read again first and only `changedKey` is taken
    // from this editor, so that a choice made in another open editor is not lost.
    bool saveSettings (const juce::String& changedKey = {});

    void savePreset();
    void showPluginInfoReport();
    void openManualFile();

    // The three choices a settings file asks for; defaults for anything missing or malformed.
    struct StoredChoices
    {
        int knobMode = knobModeLinear;
        int knobSensitivity = knobSensitivityNormal;
        int uiSize = uiSizeM;
    };
    static StoredChoices readSettingsFile (const juce::String& path);

    static juce::String buildPluginInfoReport (const BaseProcessor& processor);
    static juce::String buildPresetText (const BaseEditor& editor);
    static bool writePresetFile (const juce::File& file, const juce::String& text);
    static juce::File findInstalledManual();

    BaseEditor& editor;
    int knobMode = knobModeLinear;
    int knobSensitivity = knobSensitivityNormal;
    int uiSize = uiSizeM;
    juce::DynamicObject::Ptr settings;
    juce::String settingsPath;

private:
    std::unique_ptr<juce::FileChooser> presetChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};

} // namespace Quill
