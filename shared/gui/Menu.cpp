#include "Menu.h"

#include "../base_processor/BaseProcessor.h"
#include "BaseEditor.h"

namespace Quill
{

namespace
{
const char* const accountPage = "https://www.quillmore.com/account";
const char* const manualWebFolder = "https://www.quillmore.com/files/content/products/ferrovox";

struct SizeChoice
{
    int choice;
    const char* value;
    float scale;
    const char* text;
};

const SizeChoice sizeChoices[] = {
    { Menu::uiSizeXS, "xs", 0.8f, "XS (80%)" },   { Menu::uiSizeS, "s", 0.9f, "S (90%)" },
    { Menu::uiSizeM, "m", 1.0f, "M (100%)" },     { Menu::uiSizeL, "l", 1.1f, "L (110%)" },
    { Menu::uiSizeXL, "xl", 1.5f, "XL (150%)" },  { Menu::uiSizeXXL, "xxl", 2.0f, "XXL (200%)" },
};

const char* knobModeValue (int choice) { return choice == Menu::knobModeCircular ? "circular" : "linear"; }

const char* sensitivityValue (int choice)
{
    switch (choice)
    {
        case Menu::knobSensitivityMedium: return "medium";
        case Menu::knobSensitivityLow: return "low";
        default: return "normal";
    }
}

int sensitivityPixels (int choice)
{
    switch (choice)
    {
        case Menu::knobSensitivityMedium: return 290;
        case Menu::knobSensitivityLow: return 370;
        default: return 215;
    }
}

const SizeChoice& sizeFor (int choice)
{
    for (const auto& s : sizeChoices)
        if (s.choice == choice)
            return s;
    return sizeChoices[2];
}

// Only exact, lower-case strings count; anything else is the key's default.
juce::String stringProperty (const juce::var& json, const juce::String& key)
{
    if (auto* object = json.getDynamicObject())
    {
        const auto& value = object->getProperty (key);
        if (value.isString())
            return value.toString();
    }
    return {};
}

int knobModeFromText (const juce::String& text) { return text == "circular" ? Menu::knobModeCircular : Menu::knobModeLinear; }

int sensitivityFromText (const juce::String& text)
{
    if (text == "low")
        return Menu::knobSensitivityLow;
    if (text == "medium")
        return Menu::knobSensitivityMedium;
    return Menu::knobSensitivityNormal;
}

int sizeFromText (const juce::String& text)
{
    for (const auto& s : sizeChoices)
        if (text == s.value)
            return s.choice;
    return Menu::uiSizeM;
}

// The value a key is stored with once `text` has gone through the reader: what an editor
// opened on that text would use.
juce::String canonicalValue (const juce::String& key, const juce::String& text)
{
    if (key == Menu::knobModeKey)
        return knobModeValue (knobModeFromText (text));
    if (key == Menu::knobSensitivityKey)
        return sensitivityValue (sensitivityFromText (text));
    return sizeFor (sizeFromText (text)).value;
}

juce::var parseSettings (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::var result;
    if (juce::JSON::parse (file.loadFileAsString(), result).failed())
        return {};
    return result;
}

// Writes the bytes to a hidden file beside the target and moves it over the target, so that a
// failed write never leaves a truncated file in place of the old one. The stream is unbuffered
// so that a short write (full disk, file-size limit) is reported instead of being lost in a flush.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (! out.openedOk())
            return false;
        if (size > 0 && ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    // A plain file with the folder's name stands in the way; the folder wins.
    folder.deleteFile();
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

juce::File userDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

// Where the Debian package keeps it, among its documentation: doc/ferrovox/Ferrovox.pdf.
juce::String packagedManualPath()
{
    return juce::String ("doc/") + juce::String (JucePlugin_Name).toLowerCase() + "/" + JucePlugin_Name + ".pdf";
}

juce::Array<juce::File> systemDataFolders()
{
    auto list = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {});
    if (list.isEmpty())
        list = "/usr/local/share:/usr/share";

    juce::Array<juce::File> folders;
    for (const auto& entry : juce::StringArray::fromTokens (list, ":", {}))
        if (juce::File::isAbsolutePath (entry))
            folders.add (juce::File (entry));
    return folders;
}
} // namespace

Menu::Menu (BaseEditor& owner)
    : editor (owner),
      settings (new juce::DynamicObject()),
      settingsPath (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
                    + "/Quillmore/settings.json"),
      openWebPage ([] (const juce::URL& url) { url.launchInDefaultBrowser(); }),
      openDocument ([] (const juce::File& file) { file.startAsProcess(); }),
      showMessage ([this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) {
          juce::NativeMessageBox::showMessageBoxAsync (icon, title, message, &editor, nullptr);
      })
{
}

Menu::~Menu()
{
    // The framework leaves a menu open when its target component goes; the window closing must
    // take it along. Only one menu can be open at a time in the process, so it is ours.
    if (menuIsOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu Menu::buildMenu() const
{
    juce::PopupMenu knobModes;
    knobModes.addItem (knobModeLinear, "Linear", true, knobMode == knobModeLinear);
    knobModes.addItem (knobModeCircular, "Circular", true, knobMode == knobModeCircular);

    juce::PopupMenu sensitivities;
    sensitivities.addItem (knobSensitivityNormal, "Normal", true, knobSensitivity == knobSensitivityNormal);
    sensitivities.addItem (knobSensitivityMedium, "Medium", true, knobSensitivity == knobSensitivityMedium);
    sensitivities.addItem (knobSensitivityLow, "Low", true, knobSensitivity == knobSensitivityLow);

    juce::PopupMenu sizes;
    for (const auto& s : sizeChoices)
        sizes.addItem (s.choice, s.text, true, uiSize == s.choice);

    juce::PopupMenu menu;
    menu.addSubMenu ("Knob Mode", knobModes);
    menu.addSubMenu ("Knob Sensitivity", sensitivities);
    menu.addSubMenu ("GUI Size", sizes);
    menu.addSeparator();
    menu.addItem (checkForUpdates, "Check for Updates...");
    menu.addItem (openManual, "Open Manual...");
    menu.addItem (showAbout, "About...");
    menu.addSeparator();
    menu.addItem (showPluginInfo, "Plugin/DAW Info...");
    menu.addItem (saveUserPreset, "Save Preset...");
    return menu;
}

void Menu::show()
{
    // Attached to the editor and watching it, so a pick made after the window has gone gives 0.
    // The dismissal still calls back, so the callback checks that the editor exists.
    juce::Component::SafePointer<BaseEditor> safeEditor (&editor);
    const auto mouse = juce::Desktop::getMousePosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&editor)
                             .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
                             .withDeletionCheck (editor);
    menuIsOpen = true;
    buildMenu().showMenuAsync (options, [safeEditor] (int itemId) {
        if (auto* e = safeEditor.getComponent())
        {
            e->menu.menuIsOpen = false;
            e->menu.menuAction (itemId);
        }
    });
}

void Menu::menuAction (int itemId)
{
    switch (itemId)
    {
        case knobModeLinear:
        case knobModeCircular:
            setKnobMode (itemId);
            saveSettings (knobModeKey);
            break;
        case knobSensitivityNormal:
        case knobSensitivityMedium:
        case knobSensitivityLow:
            setKnobSensitivity (itemId);
            saveSettings (knobSensitivityKey);
            break;
        case uiSizeXS:
        case uiSizeS:
        case uiSizeM:
        case uiSizeL:
        case uiSizeXL:
        case uiSizeXXL:
            setUiSize (itemId);
            saveSettings (uiSizeKey);
            break;
        case checkForUpdates:
            openWebPage (accountPageAddress());
            break;
        case openManual:
            openManualFile();
            break;
        case showAbout:
            editor.about.toFront (true);
            break;
        case showPluginInfo:
            showPluginInfoReport();
            break;
        case saveUserPreset:
            savePreset();
            break;
        default:
            break;
    }
}

void Menu::setKnobMode (int choice)
{
    knobMode = choice;
    if (choice == knobModeCircular || choice == knobModeLinear)
    {
        const auto style = choice == knobModeCircular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;
        for (auto* knob : editor.knobs)
            if (knob->getSliderStyle() != juce::Slider::LinearVertical)
                knob->setSliderStyle (style);
    }
    settings->setProperty (knobModeKey, knobModeValue (choice));
}

void Menu::setKnobSensitivity (int choice)
{
    knobSensitivity = choice;
    for (auto* knob : editor.knobs)
        knob->setMouseDragSensitivity (sensitivityPixels (choice));
    settings->setProperty (knobSensitivityKey, sensitivityValue (choice));
}

void Menu::setUiSize (int choice)
{
    uiSize = choice;
    const auto& size = sizeFor (choice);
    juce::Desktop::getInstance().setGlobalScaleFactor (size.scale);
    settings->setProperty (uiSizeKey, size.value);
}

Menu::StoredChoices Menu::readSettingsFile (const juce::String& path)
{
    StoredChoices choices;
    if (! juce::File::isAbsolutePath (path))
        return choices;

    const auto json = parseSettings (juce::File (path));
    choices.knobMode = knobModeFromText (stringProperty (json, knobModeKey));
    choices.knobSensitivity = sensitivityFromText (stringProperty (json, knobSensitivityKey));
    choices.uiSize = sizeFromText (stringProperty (json, uiSizeKey));
    return choices;
}

bool Menu::saveSettings (const juce::String& changedKey)
{
    if (! juce::File::isAbsolutePath (settingsPath))
        return false;

    const juce::File file (settingsPath);
    if (! makeFolder (file.getParentDirectory()))
        return false;

    // Another editor may have written since this one opened: what the file holds now wins for
    // every key but the one picked here. A key the file lacks comes from this editor.
    const auto onDisk = parseSettings (file);
    juce::DynamicObject::Ptr merged (new juce::DynamicObject());
    for (const juce::String key : { knobModeKey, knobSensitivityKey, uiSizeKey })
    {
        const auto fromFile = stringProperty (onDisk, key);
        const auto text = key == changedKey || fromFile.isEmpty() ? settings->getProperty (key).toString() : fromFile;
        merged->setProperty (key, canonicalValue (key, text));
    }

    juce::MemoryOutputStream json;
    merged->writeAsJSON (json, 0, false, 15);
    return replaceFileAtomically (file, json.getData(), json.getDataSize());
}

juce::String Menu::buildPluginInfoReport (const BaseProcessor& processor)
{
    juce::String report;
    report << "Plugin: " << JucePlugin_Name;
    report << "\nVersion: " << JucePlugin_VersionString;
    report << " BUILD " << juce::String (QUILL_PRODUCT_BUILD_NUMBER);
    report << "\nFormat: " << juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    report << "\n\nOS: " << juce::SystemStats::getOperatingSystemName();
    report << " (" << juce::SystemStats::getCpuModel();
    report << " " << juce::SystemStats::getCpuVendor() << ")";
    report << "\n\nHost: " << juce::PluginHostType().getHostDescription();
    report << "\n\nChannel Config: " << juce::String (processor.lastNumInputChannels.load()) << "-"
           << juce::String (processor.lastNumOutputChannels.load());
    report << "\nBlocksize: " << juce::String (processor.lastBlockSize.load()) << " Samples";
    report << "\nSamplerate: " << juce::String ((int) processor.lastSampleRate.load()) << " Hz";
    return report;
}

void Menu::showPluginInfoReport()
{
    showMessage (juce::MessageBoxIconType::NoIcon, JucePlugin_Name, buildPluginInfoReport (editor.baseProcessor));
}

juce::String Menu::buildPresetText (const BaseEditor& owner)
{
    const juce::String lineEnd ("\r\n");
    juce::String text;
    text << "Preset for " << JucePlugin_Name << lineEnd << lineEnd;

    const auto choiceParameter = [&] (const juce::Component& control) {
        return dynamic_cast<juce::AudioParameterChoice*> (owner.baseProcessor.valueTreeState.getParameter (control.getComponentID()));
    };
    const auto choiceLine = [&] (const juce::Component& control, const juce::AudioParameterChoice& parameter, int index) {
        const auto name = juce::isPositiveAndBelow (index, parameter.choices.size()) ? parameter.choices[index] : juce::String();
        return control.getComponentID() + ": " + juce::String (index) + " " + name + lineEnd;
    };

    for (const auto* knob : owner.knobs)
        text << knob->getComponentID() << ": " << juce::String (knob->getValue()) << lineEnd;

    // Only a lever bound to a choice parameter has a name for its position; any other is left out.
    for (const auto* toggle : owner.toggles)
        if (const auto* parameter = choiceParameter (*toggle))
            text << choiceLine (*toggle, *parameter, toggle->getToggleState() ? 1 : 0);

    for (const auto* lever : owner.switches)
        if (const auto* parameter = choiceParameter (*lever))
            text << choiceLine (*lever, *parameter, (int) lever->getValue());

    return text;
}

bool Menu::writePresetFile (const juce::File& file, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return replaceFileAtomically (file, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

void Menu::finishPresetSave (juce::Component::SafePointer<BaseEditor> owner, const juce::File& result)
{
    // The window may have closed while the dialog was open: then there is nothing to save.
    auto* e = owner.getComponent();
    if (e == nullptr || result == juce::File())
        return;

    if (! writePresetFile (result, buildPresetText (*e)))
        e->menu.showMessage (juce::MessageBoxIconType::WarningIcon, JucePlugin_Name,
                             "The preset could not be saved to " + result.getFullPathName() + ".");
}

void Menu::savePreset()
{
    // Owned by the menu, the chooser goes with the editor: a dialog still open then never calls back.
    presetChooser = std::make_unique<juce::FileChooser> ("Save Preset...",
                                                         juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                         "*.h", true, false);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::Component::SafePointer<BaseEditor> safeEditor (&editor);
    presetChooser->launchAsync (flags, [safeEditor] (const juce::FileChooser& chooser) {
        finishPresetSave (safeEditor, chooser.getResult());
    });
}

juce::File Menu::findInstalledManual()
{
    const juce::String relative = juce::String ("Quillmore/Manuals/") + JucePlugin_Name + ".pdf";

    // The system's applications folder first, then this user's data folder (where a per-user
    // `cmake --install` puts it), then the system data folders: an installation there, then
    // the Debian package's documentation.
    juce::Array<juce::File> folders { juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory), userDataFolder() };
    folders.addArray (systemDataFolders());

    for (const auto& folder : folders)
    {
        const auto candidate = folder.getChildFile (relative);
        if (candidate.existsAsFile())
            return candidate;
    }
    for (const auto& folder : systemDataFolders())
    {
        const auto candidate = folder.getChildFile (packagedManualPath());
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

juce::URL Menu::webManualAddress()
{
    return juce::URL (juce::String (manualWebFolder) + "/Quillmore_" + JucePlugin_Name + "_Manual.pdf");
}

juce::URL Menu::accountPageAddress()
{
    return juce::URL (accountPage);
}

void Menu::openManualFile()
{
    const auto manual = findInstalledManual();
    if (manual != juce::File())
        openDocument (manual);
    else
        openWebPage (webManualAddress());
}

} // namespace Quill
