/*
 * Checks the settings menu's items, ids, ticks and separators by flattening the built popup menu
 * into text and comparing it with an expected listing. describe walks the menu recursively and
 * expectedMenu writes the same format with one tick per sub-menu, so a mismatch shows as a plain
 * text difference. The tests cover the defaults with no settings file, every combination of the
 * three choices set through the editor, choices read from a settings file written before the
 * editor exists, and the numeric ids of the menu enumeration.
 */
#include "MenuTestSupport.h"

using namespace MenuTest;
using Menu = Quill::Menu;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// One line per item: "id text", "[x]" when ticked, "(disabled)" when disabled; sub-menus by
// name with their items indented; separators as "---".
void describe (const juce::PopupMenu& menu, const juce::String& indent, juce::StringArray& lines)
{
    // With false the iterator does not descend into sub-menus itself; the recursive call below
    // does, so each item appears once at its own depth, two spaces deeper per level.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (indent + "---");
            continue;
        }
        juce::String line = indent;
        // A sub-menu line shows its name instead of an id, e.g. "sub Knob Mode".
        if (item.subMenu != nullptr)
            line << "sub " << item.text;
        else
            line << item.itemID << " " << item.text;
        if (item.isTicked)
            line << " [x]";
        if (! item.isEnabled)
            line << " (disabled)";
        lines.add (line);
        if (item.subMenu != nullptr)
            describe (*item.subMenu, indent + "  ", lines);
    }
}

// The ticked item gets " [x]" appended, matching what describe writes for a ticked item.
juce::String tick (bool ticked) { return ticked ? " [x]" : ""; }

using Settings = Quill::UserSettings;
using Mode = Settings::KnobMode;
using Sensitivity = Settings::KnobSensitivity;
using Size = Settings::UiSize;

// Ids 1 to 16 run in menu order, and each sub-menu has exactly one ticked item: the one matching
// its argument.
juce::String expectedMenu (Mode knobMode, Sensitivity sensitivity, Size size)
{
    juce::StringArray lines;
    lines.add ("sub Knob Mode");
    lines.add ("  1 Linear" + tick (knobMode == Mode::linear));
    lines.add ("  2 Circular" + tick (knobMode == Mode::circular));
    lines.add ("sub Knob Sensitivity");
    lines.add ("  3 Normal" + tick (sensitivity == Sensitivity::normal));
    lines.add ("  4 Medium" + tick (sensitivity == Sensitivity::medium));
    lines.add ("  5 Low" + tick (sensitivity == Sensitivity::low));
    lines.add ("sub GUI Size");
    lines.add ("  6 XS (80%)" + tick (size == Size::xs));
    lines.add ("  7 S (90%)" + tick (size == Size::s));
    lines.add ("  8 M (100%)" + tick (size == Size::m));
    lines.add ("  9 L (110%)" + tick (size == Size::l));
    lines.add ("  10 XL (150%)" + tick (size == Size::xl));
    lines.add ("  11 XXL (200%)" + tick (size == Size::xxl));
    lines.add ("---");
    lines.add ("12 Check for Updates...");
    lines.add ("13 Open Manual...");
    lines.add ("14 About...");
    lines.add ("---");
    lines.add ("15 Plugin/DAW Info...");
    lines.add ("16 Save Preset...");
    return lines.joinIntoString ("\n");
}

struct MenuStructure : MenuFixture
{
};
} // namespace

TEST_F (MenuStructure, NoSettingsFileTicksLinearNormalAndMedium)
{
    auto& editor = makeEditor();
    juce::StringArray lines;
    describe (editor.getMenu().buildMenu(), {}, lines);
    EXPECT_EQ (lines.joinIntoString ("\n"), expectedMenu (Mode::linear, Sensitivity::normal, Size::m));
}

TEST_F (MenuStructure, EveryStoredChoiceTicksExactlyItsItem)
{
    auto& editor = makeEditor();
    // 2 × 3 × 6 = 36 combinations on a single editor, so each pass also shows that the earlier
    // tick is cleared when a choice changes.
    for (auto mode : { Mode::linear, Mode::circular })
        for (auto sensitivity : { Sensitivity::normal, Sensitivity::medium, Sensitivity::low })
            for (auto size : { Size::xs, Size::s, Size::m, Size::l, Size::xl, Size::xxl })
            {
                editor.setKnobMode (mode);
                editor.setKnobSensitivity (sensitivity);
                editor.setUiSize (size);

                juce::StringArray lines;
                describe (editor.getMenu().buildMenu(), {}, lines);
                // Streaming the three names identifies the failing combination.
                EXPECT_EQ (lines.joinIntoString ("\n"), expectedMenu (mode, sensitivity, size))
                    << Settings::nameOf (mode) << ", " << Settings::nameOf (sensitivity) << ", " << Settings::nameOf (size);
            }
}

TEST_F (MenuStructure, ChoicesReadAtOpeningAreTheTickedOnes)
{
    // The file is written before the editor is made, so its choices are the ones read when the
    // editor opens.
    writeSettings (settingsJson ("circular", "low", "xxl"));
    auto& editor = makeEditor();
    juce::StringArray lines;
    describe (editor.getMenu().buildMenu(), {}, lines);
    EXPECT_EQ (lines.joinIntoString ("\n"), expectedMenu (Mode::circular, Sensitivity::low, Size::xxl));
}

TEST_F (MenuStructure, ItemIdsAreTheEnumeration)
{
    // Pins each enumerator to a fixed number, since these are the item ids that expectedMenu
    // writes out.
    const std::pair<int, int> ids[] = {
        { Menu::knobModeLinear, 1 },
        { Menu::knobModeCircular, 2 },
        { Menu::knobSensitivityNormal, 3 },
        { Menu::knobSensitivityMedium, 4 },
        { Menu::knobSensitivityLow, 5 },
        { Menu::uiSizeXS, 6 },
        { Menu::uiSizeS, 7 },
        { Menu::uiSizeM, 8 },
        { Menu::uiSizeL, 9 },
        { Menu::uiSizeXL, 10 },
        { Menu::uiSizeXXL, 11 },
        { Menu::checkForUpdates, 12 },
        { Menu::openManual, 13 },
        { Menu::showAbout, 14 },
        { Menu::showPluginInfo, 15 },
        { Menu::saveUserPreset, 16 },
    };
    for (const auto& [enumerator, id] : ids)
        EXPECT_EQ (enumerator, id);
}
