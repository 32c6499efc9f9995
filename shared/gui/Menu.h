#pragma once

#include "UserSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Quill
{

class BaseEditor;

// The settings menu behind the gear button: builds its items and carries out the one picked.
class Menu
{
public:
    // The item ids.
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
    ~Menu();

    // Opens the menu at the mouse, attached to the editor so that it closes with it.
    void show();
    juce::PopupMenu buildMenu() const;
    void menuAction (int itemId);

    // Where `cmake --install` or a system package put the manual of the product named
    // `productName`; an empty File when neither did.
    static juce::File findInstalledManual (const juce::String& productName);

    // What the menu hands to the desktop. Tests replace them to watch instead of launching a
    // browser, a document viewer or a message box.
    std::function<void (const juce::URL&)> openWebPage;
    std::function<void (const juce::File&)> openDocument;
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> showMessage;

private:
    void openManualFile();
    void savePreset();

    BaseEditor& editor;
    std::unique_ptr<juce::FileChooser> presetChooser;
    bool menuIsOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Menu)
};

} // namespace Quill
