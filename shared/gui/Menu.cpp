/*
 * Builds the gear-button menu from three tables that tie each menu id to a setting value and its
 * label, and carries out the item picked. show opens the menu asynchronously, and its callback
 * reaches the Menu again through a SafePointer to the editor. menuAction applies a setting to the
 * editor and saves only that key, or passes a page, a document or a message to the three
 * replaceable desktop hooks. The manual is looked for on disk first, and the web manual is opened
 * only when none is found.
 */
#include "Menu.h"

#include "BaseEditor.h"
#include "InfoReport.h"
#include "PresetFile.h"

namespace Quill
{

namespace
{
using Settings = UserSettings;

struct KnobModeItem
{
    Menu::MenuChoice id;
    Settings::KnobMode mode;
    const char* text;
};

struct SensitivityItem
{
    Menu::MenuChoice id;
    Settings::KnobSensitivity sensitivity;
    const char* text;
};

struct SizeItem
{
    Menu::MenuChoice id;
    Settings::UiSize size;
    const char* text;
};

// Each table's order is the order of its submenu. Every id is distinct across all three tables, so
// menuAction can test the tables one after another.
const KnobModeItem knobModeItems[] = {
    { Menu::knobModeLinear, Settings::KnobMode::linear, "Linear" },
    { Menu::knobModeCircular, Settings::KnobMode::circular, "Circular" },
};

const SensitivityItem sensitivityItems[] = {
    { Menu::knobSensitivityNormal, Settings::KnobSensitivity::normal, "Normal" },
    { Menu::knobSensitivityMedium, Settings::KnobSensitivity::medium, "Medium" },
    { Menu::knobSensitivityLow, Settings::KnobSensitivity::low, "Low" },
};

const SizeItem sizeItems[] = {
    { Menu::uiSizeXS, Settings::UiSize::xs, "XS (80%)" },
    { Menu::uiSizeS, Settings::UiSize::s, "S (90%)" },
    { Menu::uiSizeM, Settings::UiSize::m, "M (100%)" },
    { Menu::uiSizeL, Settings::UiSize::l, "L (110%)" },
    { Menu::uiSizeXL, Settings::UiSize::xl, "XL (150%)" },
    { Menu::uiSizeXXL, Settings::UiSize::xxl, "XXL (200%)" },
};

// Searches one table in order for an item with menu id `id`. Returns a null pointer when the id
// belongs to another table or to none, such as the 0 a dismissed menu reports.
template <typename Item, size_t size>
const Item* itemWithId (const Item (&items)[size], int id)
{
    for (const auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// Returns XDG_DATA_HOME when it holds an absolute path, otherwise ~/.local/share under the home
// folder; an unset, empty or relative value is ignored.
juce::File userDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

// Where the Debian package keeps it, among its documentation: doc/ferrovox/Ferrovox.pdf.
juce::String packagedManualPath (const juce::String& productName)
{
    return "doc/" + productName.toLowerCase() + "/" + productName + ".pdf";
}

// XDG_DATA_DIRS is split at colons, or /usr/local/share then /usr/share are used when it is unset
// or empty. Empty and relative entries are dropped, so "/opt/share::data" yields only /opt/share.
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

// The message hook captures this and reads `editor` only when it is called, after construction,
// passing the editor as the box's associated component.
Menu::Menu (BaseEditor& owner)
    : openWebPage ([] (const juce::URL& url) { url.launchInDefaultBrowser(); }),
      openDocument ([] (const juce::File& file) { file.startAsProcess(); }),
      showMessage ([this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) {
          juce::NativeMessageBox::showMessageBoxAsync (icon, title, message, &editor, nullptr);
      }),
      editor (owner)
{
}

Menu::~Menu()
{
    // The framework leaves a menu open when its target component goes; the window closing must
    // take it along. Only one menu can be open at a time in the process, so it is ours.
    if (menuIsOpen)
        juce::PopupMenu::dismissAllActiveMenus();
}

// Built afresh at each show, so each submenu ticks what the editor's settings hold at that moment.
// No item uses id 0, which the popup reports when it closes without a pick.
juce::PopupMenu Menu::buildMenu() const
{
    const auto& choices = editor.getUserSettings().getChoices();

    juce::PopupMenu knobModes;
    for (const auto& item : knobModeItems)
        knobModes.addItem (item.id, item.text, true, choices.knobMode == item.mode);

    juce::PopupMenu sensitivities;
    for (const auto& item : sensitivityItems)
        sensitivities.addItem (item.id, item.text, true, choices.knobSensitivity == item.sensitivity);

    juce::PopupMenu sizes;
    for (const auto& item : sizeItems)
        sizes.addItem (item.id, item.text, true, choices.uiSize == item.size);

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
    // A one-pixel target area at the pointer makes the menu open where the user clicked.
    const auto mouse = juce::Desktop::getMousePosition();
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&editor)
                             .withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 })
                             .withDeletionCheck (editor);
    // Set before the menu opens, so a destructor that runs while the menu is up dismisses it.
    menuIsOpen = true;
    buildMenu().showMenuAsync (options, [safeEditor] (int itemId) {
        if (auto* e = safeEditor.getComponent())
        {
            // Cleared before the action runs, because the menu has closed whether or not an item
            // was picked; an itemId of 0 then matches nothing in menuAction.
            e->getMenu().menuIsOpen = false;
            e->getMenu().menuAction (itemId);
        }
    });
}

// A setting is applied to the editor and then saved under its own key alone, so the save keeps
// what another window wrote for the other keys. Ids outside MenuChoice, 0 among them, fall through
// every branch and do nothing.
void Menu::menuAction (int itemId)
{
    auto& settings = editor.getUserSettings();
    if (const auto* item = itemWithId (knobModeItems, itemId))
    {
        editor.setKnobMode (item->mode);
        settings.save (Settings::Key::knobMode);
    }
    else if (const auto* sensitivity = itemWithId (sensitivityItems, itemId))
    {
        editor.setKnobSensitivity (sensitivity->sensitivity);
        settings.save (Settings::Key::knobSensitivity);
    }
    else if (const auto* size = itemWithId (sizeItems, itemId))
    {
        editor.setUiSize (size->size);
        settings.save (Settings::Key::uiSize);
    }
    else if (itemId == checkForUpdates)
    {
        openWebPage (editor.getProductInfo().accountPage);
    }
    else if (itemId == openManual)
    {
        openManualFile();
    }
    else if (itemId == showAbout)
    {
        editor.showAbout();
    }
    else if (itemId == showPluginInfo)
    {
        const auto& product = editor.getProductInfo();
        // The report goes into a message box without an icon, titled with the product name.
        showMessage (juce::MessageBoxIconType::NoIcon, product.name, buildPluginInfoReport (product, editor.getBaseProcessor()));
    }
    else if (itemId == saveUserPreset)
    {
        savePreset();
    }
}

void Menu::savePreset()
{
    // Owned by the menu, the chooser goes with the editor: a dialog still open then never calls back.
    presetChooser = std::make_unique<juce::FileChooser> ("Save Preset...",
                                                         juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                         "*.h", true, false);
    // Opens a save dialog that selects files only and asks before overwriting an existing one.
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::Component::SafePointer<BaseEditor> safeEditor (&editor);
    // The callback holds a SafePointer rather than this; finishPresetSave returns quietly when the
    // editor has gone or the dialog was cancelled.
    presetChooser->launchAsync (flags, [safeEditor] (const juce::FileChooser& chooser) {
        finishPresetSave (safeEditor, chooser.getResult());
    });
}

juce::File Menu::findInstalledManual (const juce::String& productName)
{
    // Where `cmake --install` puts it, and where the Windows installer puts it, beside the
    // product's programs in Program Files.
    const juce::StringArray relatives { "Quillmore/Manuals/" + productName + ".pdf",
                                        "Quillmore/" + productName + "/" + productName + ".pdf" };

    // The system's applications folder first, then this user's data folder (where a per-user
    // `cmake --install` puts it), then the system data folders: an installation there, then
    // the Debian package's documentation.
    juce::Array<juce::File> folders { juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory), userDataFolder() };
    folders.addArray (systemDataFolders());

    // Folders are the outer loop, so the first folder holding either layout wins: a copy in the
    // applications folder beats one in a data folder, whatever its layout.
    for (const auto& folder : folders)
    {
        for (const auto& relative : relatives)
        {
            auto candidate = folder.getChildFile (relative);
            if (candidate.existsAsFile())
                return candidate;
        }
    }
    // The Debian documentation path is tried in each system data folder only after every folder
    // has failed both layouts.
    for (const auto& folder : systemDataFolders())
    {
        auto candidate = folder.getChildFile (packagedManualPath (productName));
        if (candidate.existsAsFile())
            return candidate;
    }
    // An empty File means no manual was found; openManualFile tests for exactly that.
    return {};
}

void Menu::openManualFile()
{
    const auto& product = editor.getProductInfo();
    const auto manual = findInstalledManual (product.name);
    if (manual != juce::File())
        openDocument (manual);
    else
        openWebPage (product.webManual);
}

} // namespace Quill
