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
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            lines.add (indent + "---");
            continue;
        }
        juce::String line = indent;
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

juce::String tick (bool ticked) { return ticked ? " [x]" : ""; }

juce::String expectedMenu (int knobMode, int sensitivity, int size)
{
    juce::StringArray lines;
    lines.add ("sub Knob Mode");
    lines.add ("  1 Linear" + tick (knobMode == 1));
    lines.add ("  2 Circular" + tick (knobMode == 2));
    lines.add ("sub Knob Sensitivity");
    lines.add ("  3 Normal" + tick (sensitivity == 3));
    lines.add ("  4 Medium" + tick (sensitivity == 4));
    lines.add ("  5 Low" + tick (sensitivity == 5));
    lines.add ("sub GUI Size");
    lines.add ("  6 XS (80%)" + tick (size == 6));
    lines.add ("  7 S (90%)" + tick (size == 7));
    lines.add ("  8 M (100%)" + tick (size == 8));
    lines.add ("  9 L (110%)" + tick (size == 9));
    lines.add ("  10 XL (150%)" + tick (size == 10));
    lines.add ("  11 XXL (200%)" + tick (size == 11));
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
    describe (editor.menu.buildMenu(), {}, lines);
    EXPECT_EQ (lines.joinIntoString ("\n"), expectedMenu (1, 3, 8));
}

TEST_F (MenuStructure, EveryStoredChoiceTicksExactlyItsItem)
{
    auto& editor = makeEditor();
    for (int mode : { 1, 2 })
        for (int sensitivity : { 3, 4, 5 })
            for (int size : { 6, 7, 8, 9, 10, 11 })
            {
                editor.menu.setKnobMode (mode);
                editor.menu.setKnobSensitivity (sensitivity);
                editor.menu.setUiSize (size);

                juce::StringArray lines;
                describe (editor.menu.buildMenu(), {}, lines);
                EXPECT_EQ (lines.joinIntoString ("\n"), expectedMenu (mode, sensitivity, size))
                    << "mode " << mode << ", sensitivity " << sensitivity << ", size " << size;
            }
}

TEST_F (MenuStructure, ChoicesReadAtOpeningAreTheTickedOnes)
{
    writeSettings (settingsJson ("circular", "low", "xxl"));
    auto& editor = makeEditor();
    juce::StringArray lines;
    describe (editor.menu.buildMenu(), {}, lines);
    EXPECT_EQ (lines.joinIntoString ("\n"), expectedMenu (2, 5, 11));
}

TEST_F (MenuStructure, ItemIdsAreTheEnumeration)
{
    const std::pair<int, int> ids[] = {
        { Menu::knobModeLinear, 1 },        { Menu::knobModeCircular, 2 },     { Menu::knobSensitivityNormal, 3 },
        { Menu::knobSensitivityMedium, 4 }, { Menu::knobSensitivityLow, 5 },   { Menu::uiSizeXS, 6 },
        { Menu::uiSizeS, 7 },               { Menu::uiSizeM, 8 },              { Menu::uiSizeL, 9 },
        { Menu::uiSizeXL, 10 },             { Menu::uiSizeXXL, 11 },           { Menu::checkForUpdates, 12 },
        { Menu::openManual, 13 },           { Menu::showAbout, 14 },           { Menu::showPluginInfo, 15 },
        { Menu::saveUserPreset, 16 },
    };
    for (const auto& [enumerator, id] : ids)
        EXPECT_EQ (enumerator, id);
}
