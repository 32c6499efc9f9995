/*
 * Checks what menu picks do to the settings file and to the editors. A preference pick writes the
 * whole file as CRLF, two-space-indented JSON with all three keys. The pick is also applied to the
 * editor's knobs and the desktop scale, and the next editor opened sees it. The keys not picked
 * are taken as the file holds them when it exists, or from the editor's own choices when it is
 * gone. Extra keys are dropped, and unknown values are written as defaults. Other menu items, a
 * dismissed menu and unknown ids write nothing, and a pick that cannot be saved is still applied.
 */
#include "MenuTestSupport.h"

#include <string>
#include <vector>

using namespace MenuTest;

namespace
{
// Registered during static initialisation so GoogleTest sets up the JuceEnvironment before these
// tests run.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

using Menu = Quill::Menu;
using Settings = Quill::UserSettings;

// One menu pick, the three key strings it must produce in the file, and the global scale it must
// set, starting from an editor with no settings file.
struct PickCase
{
    Menu::MenuChoice item;
    const char* knobMode;
    const char* sensitivity;
    const char* size;
    // Compared exactly with the Desktop factor, for example 1.5f for xl.
    float scale;
};

// Each pick from an editor opened without a settings file.
const PickCase pickCases[] = {
    { Menu::knobModeLinear, "linear", "normal", "m", 1.0f },
    { Menu::knobModeCircular, "circular", "normal", "m", 1.0f },
    { Menu::knobSensitivityNormal, "linear", "normal", "m", 1.0f },
    { Menu::knobSensitivityMedium, "linear", "medium", "m", 1.0f },
    { Menu::knobSensitivityLow, "linear", "low", "m", 1.0f },
    { Menu::uiSizeXS, "linear", "normal", "xs", 0.8f },
    { Menu::uiSizeS, "linear", "normal", "s", 0.9f },
    { Menu::uiSizeM, "linear", "normal", "m", 1.0f },
    { Menu::uiSizeL, "linear", "normal", "l", 1.1f },
    { Menu::uiSizeXL, "linear", "normal", "xl", 1.5f },
    { Menu::uiSizeXXL, "linear", "normal", "xxl", 2.0f },
};

// A pick and the exact bytes the file must hold straight after it.
struct Step
{
    Menu::MenuChoice item;
    std::string fileAfter;
};

// A starting file and an ordered list of picks. All picks go to one editor, so each pick sees the
// effects of those before it.
struct RewriteCase
{
    const char* name;
    const char* fileBefore; // null: no file
    std::vector<Step> steps;
};

// What the file holds after each pick, from what it held when the editor opened. Each case: its
// name and starting file, then its picks.
// clang-format off
const RewriteCase rewriteCases[] = {
    { "SuccessivePicksKeepTheOtherKeys", nullptr,
      { { Menu::knobModeCircular, settingsJson ("circular", "normal", "m") },
        { Menu::knobSensitivityLow, settingsJson ("circular", "low", "m") },
        { Menu::uiSizeXXL, settingsJson ("circular", "low", "xxl") },
        { Menu::knobModeLinear, settingsJson ("linear", "low", "xxl") } } },
    { "AlreadyTickedItemRewritesAnotherLayout", "{\"knob_mode\":\"circular\",\"knob_sensitivity\":\"low\",\"gui_size\":\"l\"}",
      { { Menu::knobModeCircular, settingsJson ("circular", "low", "l") } } },
    { "ExtraKeysAreDropped", "{\"theme\": \"dark\", \"gui_size\": \"l\", \"knob_mode\": \"circular\", \"volume\": 11}",
      { { Menu::knobSensitivityMedium, settingsJson ("circular", "medium", "l") } } },
    { "UnusableFileIsReplaced", "this is not JSON\n", { { Menu::uiSizeL, settingsJson ("linear", "normal", "l") } } },
    { "UnknownValuesOfOtherKeysAreWrittenAsTheirDefaults", "{\"knob_mode\": \"Circular\", \"knob_sensitivity\": 4, \"gui_size\": \"XL\"}",
      { { Menu::knobSensitivityLow, settingsJson ("linear", "low", "m") } } },
};
// clang-format on

struct SettingsPick : MenuFixture, ::testing::WithParamInterface<PickCase>
{
};

// Empty fixtures; all support comes from MenuFixture. Separate types give each suite its own name.
struct SettingsRewrite : MenuFixture, ::testing::WithParamInterface<RewriteCase>
{
};

struct SettingsWrite : MenuFixture
{
};

} // namespace

TEST_P (SettingsPick, WritesTheWholeFileInTheFrameworksLayout)
{
    const auto& c = GetParam();
    auto& editor = makeEditor();
    // The fixture starts with no settings file, and opening an editor must not create one.
    ASSERT_FALSE (settingsFile().exists());

    editor.getMenu().menuAction (c.item);

    // A byte-for-byte comparison with settingsJson, so any change in spacing, line endings or key
    // order fails here.
    EXPECT_EQ (readBytes (settingsFile()), settingsJson (c.knobMode, c.sensitivity, c.size));
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
    // After the write, the settings folder must hold settings.json and nothing else.
    EXPECT_EQ (folderEntries (settingsFile().getParentDirectory()), std::vector<std::string> { "settings.json" });

    // A new editor opens with what was picked.
    const auto& next = makeEditor().getUserSettings().getChoices();
    // nameOf turns each choice back into its file string, so the new editor's state is compared
    // with the case's strings.
    EXPECT_STREQ (Settings::nameOf (next.knobMode), c.knobMode);
    EXPECT_STREQ (Settings::nameOf (next.knobSensitivity), c.sensitivity);
    EXPECT_STREQ (Settings::nameOf (next.uiSize), c.size);
    // log is the fixture's record of web pages, documents and messages opened. A preference pick
    // must trigger none of them.
    EXPECT_TRUE (log.webPages.empty() && log.documents.empty() && log.messages.empty());
}

// Each test is named Item followed by the item's numeric value.
INSTANTIATE_TEST_SUITE_P (Items, SettingsPick, ::testing::ValuesIn (pickCases),
                          [] (const auto& testInfo) { return "Item" + std::to_string (testInfo.param.item); });

TEST_P (SettingsRewrite, EachPickRewritesTheWholeFile)
{
    const auto& c = GetParam();
    // A null fileBefore leaves the path absent when the editor opens.
    if (c.fileBefore != nullptr)
        writeSettings (c.fileBefore);
    auto& editor = makeEditor();
    for (const auto& step : c.steps)
    {
        editor.getMenu().menuAction (step.item);
        // Streaming the item shows which step of the sequence failed.
        EXPECT_EQ (readBytes (settingsFile()), step.fileAfter) << "after item " << step.item;
    }
}

INSTANTIATE_TEST_SUITE_P (Files, SettingsRewrite, ::testing::ValuesIn (rewriteCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Pins the exact bytes: two-space indent, CRLF line ends, keys in the order knob_mode,
// knob_sensitivity, gui_size, and no trailing newline.
TEST_F (SettingsWrite, DefaultFileBytesAreExact)
{
    auto& editor = makeEditor();
    editor.getMenu().menuAction (Menu::knobModeLinear);
    EXPECT_EQ (readBytes (settingsFile()),
               "{\r\n  \"knob_mode\": \"linear\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"m\"\r\n}");
}

TEST_F (SettingsWrite, PicksReachEveryKnobAndTheNextEditor)
{
    auto& editor = makeEditor();
    // Three picks in a row on one editor. The checks below need all three applied: Rotary style,
    // low's 370-pixel drag and xxl's 2.0 scale.
    for (auto item : { Menu::knobModeCircular, Menu::knobSensitivityLow, Menu::uiSizeXXL })
        editor.getMenu().menuAction (item);

    for (auto* knob : editor.getKnobs())
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::Rotary) << knob->getComponentID();
        EXPECT_EQ (knob->getMouseDragSensitivity(), 370) << knob->getComponentID();
    }
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
    // A fresh editor reads circular back from the file.
    EXPECT_EQ (makeEditor().getKnobs()[0]->getSliderStyle(), juce::Slider::Rotary);

    // Switching back to linear must restyle the knobs this editor already has, not only those of
    // new editors.
    editor.getMenu().menuAction (Menu::knobModeLinear);
    for (auto* knob : editor.getKnobs())
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << knob->getComponentID();
}

TEST_F (SettingsWrite, AlreadyTickedItemStillRewritesTheFile)
{
    writeSettings (settingsJson ("linear", "normal", "m"));
    // A modification time well in the past shows that a rewrite happened even though the bytes
    // written match the old ones.
    const auto past = juce::Time (2001, 0, 1, 0, 0);
    ASSERT_TRUE (settingsFile().setLastModificationTime (past));

    auto& editor = makeEditor();
    ASSERT_EQ (editor.getUserSettings().getChoices().knobMode, Settings::KnobMode::linear);
    editor.getMenu().menuAction (Menu::knobModeLinear);

    EXPECT_GT (settingsFile().getLastModificationTime(), past);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("linear", "normal", "m"));
}

TEST_F (SettingsWrite, DismissedMenuAndUnknownIdsWriteNothing)
{
    auto& editor = makeEditor();
    // In JUCE a dismissed popup menu returns 0. The other ids match no menu item.
    for (int id : { 0, -1, 17, 100 })
        editor.getMenu().menuAction (id);
    EXPECT_FALSE (settingsFile().exists());
    // Not even the settings folder may be created.
    EXPECT_FALSE (settingsFile().getParentDirectory().exists());
    EXPECT_TRUE (log.webPages.empty() && log.documents.empty() && log.messages.empty());
}

TEST_F (SettingsWrite, ItemsOtherThanPreferencesNeverWriteSettings)
{
    auto& editor = makeEditor();
    // Non-preference items; none of them may create the settings file.
    for (auto item : { Menu::checkForUpdates, Menu::openManual, Menu::showAbout, Menu::showPluginInfo })
        editor.getMenu().menuAction (item);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SettingsWrite, UnwritableFileStillAppliesTheChoice)
{
    // A plain file where the configuration folder should be: the settings folder can't be made.
    const auto blocker = settingsFile().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (writeBytes (blocker, "a file"));

    auto& editor = makeEditor();
    editor.getMenu().menuAction (Menu::uiSizeXXL);
    // The blocking file is untouched. The scale and the editor's stored choice still take xxl, and
    // no message is shown for the failed save.
    EXPECT_EQ (readBytes (blocker), "a file");
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
    EXPECT_EQ (editor.getUserSettings().getChoices().uiSize, Settings::UiSize::xxl);
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (SettingsWrite, TwoEditorsKeepEachOthersChoices)
{
    auto& first = makeEditor();
    auto& second = makeEditor();

    // Circular is picked in the first editor and low in the second. The file ends up with both, so
    // the second write keeps knob_mode as the file holds it.
    first.getMenu().menuAction (Menu::knobModeCircular);
    second.getMenu().menuAction (Menu::knobSensitivityLow);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "m"));

    // The first editor's write keeps low, which it never picked and does not show.
    first.getMenu().menuAction (Menu::uiSizeXL);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "xl"));

    // Each window keeps what was picked in it.
    EXPECT_EQ (first.getKnobs()[0]->getSliderStyle(), juce::Slider::Rotary);
    EXPECT_EQ (second.getKnobs()[0]->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (second.getKnobs()[0]->getMouseDragSensitivity(), 370);
    // The first editor never picked a sensitivity, so it keeps normal's 215 pixels.
    EXPECT_EQ (first.getKnobs()[0]->getMouseDragSensitivity(), 215);

    const Settings::Choices expected { Settings::KnobMode::circular, Settings::KnobSensitivity::low, Settings::UiSize::xl };
    // A new editor reads the combined file.
    EXPECT_TRUE (makeEditor().getUserSettings().getChoices() == expected);
}

TEST_F (SettingsWrite, FileDeletedWhileOpenIsWrittenFromThisEditor)
{
    writeSettings (settingsJson ("circular", "medium", "s"));
    auto& editor = makeEditor();
    // With the file gone, the pick is written with this editor's own circular and medium for the
    // other keys.
    settingsFile().deleteFile();
    editor.getMenu().menuAction (Menu::uiSizeL);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "medium", "l"));
}
