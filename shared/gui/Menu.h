#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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

    static constexpr const char* knobModeKey = "knob_mode";
    static constexpr const char* knobSensitivityKey = "knob_sensitivity";
    static constexpr const char* uiSizeKey = "gui_size";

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
    // from this editor, so that a choice made in another open editor is not lost. Returns
    // false when nothing could be written; the old file is then left as it was.
    bool saveSettings (const juce::String& changedKey);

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

    // The save dialog's completion: nothing when the editor has gone or the dialog was
    // cancelled; a message when the file can't be written.
    static void finishPresetSave (juce::Component::SafePointer<BaseEditor> owner, const juce::File& result);

    // Where `cmake --install` or a system package put the manual; an empty File when neither did.
    static juce::File findInstalledManual();
    static juce::URL webManualAddress();
    static juce::URL accountPageAddress();

    BaseEditor& editor;
    int knobMode = knobModeLinear;
    int knobSensitivity = knobSensitivityNormal;
    int uiSize = uiSizeM;
    juce::DynamicObject::Ptr settings;
    juce::String settingsPath;

    // What the menu hands to the desktop. Tests replace them to watch instead of launching a
    // browser, a document viewer or a message box.
    std::function<void (const juce::URL&)> openWebPage;
    std::function<void (const juce::File&)> openDocument;
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> showMessage;

private:
    std::unique_ptr<juce::FileChooser> presetChooser;
    bool menuIsOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};

} // namespace Quill
