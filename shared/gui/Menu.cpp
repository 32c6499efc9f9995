#include "Menu.h"

#include "../base_processor/BaseProcessor.h"
#include "BaseEditor.h"

namespace Quill
{

namespace
{
const char* const makerWebSite = "https://www.quillmore.com";
const char* const accountPage = "https://www.quillmore.com/account";
const char* const manualWebFolder = "https://www.quillmore.com/files/content/products/ferrovox";

const char* const knobModeKey = "knob_mode";
const char* const knobSensitivityKey = "knob_sensitivity";
const char* const uiSizeKey = "gui_size";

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
juce::String stringProperty (const juce::var& json, const char* key)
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

juce::var parseSettings (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::var result;
    if (juce::JSON::parse (file.loadFileAsString(), result).failed())
        return {};
    return result;
}

// Writes bytes through a temporary file moved over the target, so that a failed write never
// leaves a truncated file in place of the old one.
bool replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

juce::File userDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}
} // namespace

Menu::Menu (BaseEditor& owner)
    : editor (owner),
      settings (new juce::DynamicObject()),
      settingsPath (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
                    + "/Quillmore/settings.json")
{
}

Menu::~Menu() = default;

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
    // Attached to the editor, the menu is dismissed when the host closes the window; the
    // callback still checks that the editor exists before touching it.
    juce::Component::SafePointer<BaseEditor> safeEditor (&editor);
    const auto mouse = juce::Desktop::getMousePosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&editor)
                             .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 });
    buildMenu().showMenuAsync (options, [safeEditor] (int itemId) {
        if (auto* e = safeEditor.getComponent())
            e->menu.menuAction (itemId);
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
            juce::URL (accountPage).launchInDefaultBrowser();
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
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return choices;
    const juce::File file (path);
    if (! file.existsAsFile())
        return choices;

    const auto json = parseSettings (file);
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
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
    {
        folder.deleteFile();
        if (! folder.createDirectory())
            return false;
    }

    // What the file holds now wins for every key but the one picked here.
    const auto current = parseSettings (file);
    const auto onDisk = readSettingsFile (settingsPath);
    const auto valueFor = [&] (const char* key, const char* fromFile, const char* fallback) -> juce::String {
        juce::String value = fromFile;
        if (changedKey == key || stringProperty (current, key).isEmpty())
            value = settings->getProperty (key).toString();
        return value.isNotEmpty() ? value : juce::String (fallback);
    };

    juce::DynamicObject::Ptr merged (new juce::DynamicObject());
    merged->setProperty (knobModeKey, valueFor (knobModeKey, knobModeValue (onDisk.knobMode), "linear"));
    merged->setProperty (knobSensitivityKey, valueFor (knobSensitivityKey, sensitivityValue (onDisk.knobSensitivity), "normal"));
    merged->setProperty (uiSizeKey, valueFor (uiSizeKey, sizeFor (onDisk.uiSize).value, "m"));

    juce::MemoryOutputStream json;
    merged->writeAsJSON (json, 0, false, 15);
    return replaceFileAtomically (file, json.getMemoryBlock());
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
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, JucePlugin_Name,
                                                 buildPluginInfoReport (editor.baseProcessor), &editor, nullptr);
}

juce::String Menu::buildPresetText (const BaseEditor& owner)
{
    const juce::String lineEnd ("\r\n");
    juce::String text;
    text << "Preset for " << JucePlugin_Name << lineEnd << lineEnd;

    const auto choiceName = [&] (const juce::String& id, int index) -> juce::String {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (owner.baseProcessor.valueTreeState.getParameter (id)))
            return juce::isPositiveAndBelow (index, choice->choices.size()) ? choice->choices[index] : juce::String();
        return {};
    };
    const auto isChoice = [&] (const juce::String& id) {
        return dynamic_cast<juce::AudioParameterChoice*> (owner.baseProcessor.valueTreeState.getParameter (id)) != nullptr;
    };

    for (const auto* knob : owner.knobs)
        text << knob->getComponentID() << ": " << juce::String (knob->getValue()) << lineEnd;

    for (const auto* toggle : owner.toggles)
    {
        // Only a lever bound to a choice parameter has a name for its position.
        if (! isChoice (toggle->getComponentID()))
            continue;
        const int state = toggle->getToggleState() ? 1 : 0;
        text << toggle->getComponentID() << ": " << juce::String (state) << " " << choiceName (toggle->getComponentID(), state) << lineEnd;
    }

    for (const auto* lever : owner.switches)
    {
        if (! isChoice (lever->getComponentID()))
            continue;
        const int position = (int) lever->getValue();
        text << lever->getComponentID() << ": " << juce::String (position) << " " << choiceName (lever->getComponentID(), position) << lineEnd;
    }
    return text;
}

bool Menu::writePresetFile (const juce::File& file, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    juce::MemoryBlock bytes (utf8.getAddress(), utf8.sizeInBytes() - 1);
    return replaceFileAtomically (file, bytes);
}

void Menu::savePreset()
{
    presetChooser = std::make_unique<juce::FileChooser> ("Save Preset...",
                                                         juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                         "*.h", true, false);
    juce::Component::SafePointer<BaseEditor> safeEditor (&editor);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    presetChooser->launchAsync (flags, [safeEditor] (const juce::FileChooser& chooser) {
        // The window may have closed while the dialog was open: then there is nothing to save.
        auto* owner = safeEditor.getComponent();
        if (owner == nullptr)
            return;
        const auto file = chooser.getResult();
        if (file == juce::File())
            return;
        if (! writePresetFile (file, buildPresetText (*owner)))
            juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, JucePlugin_Name,
                                                         "The preset could not be saved to " + file.getFullPathName() + ".",
                                                         owner, nullptr);
    });
}

juce::File Menu::findInstalledManual()
{
    const juce::String relative = juce::String ("Quillmore/Manuals/") + JucePlugin_Name + ".pdf";
    for (const auto& folder : { juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory), userDataFolder() })
    {
        const auto candidate = folder.getChildFile (relative);
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

void Menu::openManualFile()
{
    const auto manual = findInstalledManual();
    if (manual != juce::File())
        manual.startAsProcess();
    else
        juce::URL (juce::String (manualWebFolder) + "/Quillmore_" + JucePlugin_Name + "_Manual.pdf").launchInDefaultBrowser();
}

} // namespace Quill
