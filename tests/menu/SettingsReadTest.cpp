#include "MenuTestSupport.h"

using namespace MenuTest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

enum class Layout
{
    missing,
    directory,
    bytes
};

struct ReadCase
{
    const char* name;
    Layout layout;
    const char* contents;
    int knobMode, sensitivity, size;
};

const ReadCase readCases[] = {
    { "MissingFile", Layout::missing, "", 1, 3, 8 },
    { "DirectoryInItsPlace", Layout::directory, "", 1, 3, 8 },
    { "Empty", Layout::bytes, "", 1, 3, 8 },
    { "OnlyWhiteSpace", Layout::bytes, " \r\n\t", 1, 3, 8 },
    { "PlainWord", Layout::bytes, "circular", 1, 3, 8 },
    { "PlainText", Layout::bytes, "knob_mode = circular\ngui_size = xl\n", 1, 3, 8 },
    { "TruncatedObject", Layout::bytes, "{\"knob_mode\": \"circular\", \"gui_si", 1, 3, 8 },
    { "JsonArray", Layout::bytes, "[\"circular\", \"low\", \"xl\"]", 1, 3, 8 },
    { "ArrayOfTheObject", Layout::bytes, "[{\"knob_mode\": \"circular\"}]", 1, 3, 8 },
    { "EmptyObject", Layout::bytes, "{}", 1, 3, 8 },
    { "KnobModeMissing", Layout::bytes, "{\"knob_sensitivity\": \"low\", \"gui_size\": \"xl\"}", 1, 5, 10 },
    { "SensitivityMissing", Layout::bytes, "{\"knob_mode\": \"circular\", \"gui_size\": \"s\"}", 2, 3, 7 },
    { "SizeMissing", Layout::bytes, "{\"knob_mode\": \"circular\", \"knob_sensitivity\": \"medium\"}", 2, 4, 8 },
    { "OnlyXL", Layout::bytes, "{\"gui_size\": \"xl\"}", 1, 3, 10 },
    { "WrittenLayoutDefaults", Layout::bytes, "{\r\n  \"knob_mode\": \"linear\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"m\"\r\n}", 1, 3, 8 },
    { "WrittenLayoutCircularLowXXL", Layout::bytes, "{\r\n  \"knob_mode\": \"circular\",\r\n  \"knob_sensitivity\": \"low\",\r\n  \"gui_size\": \"xxl\"\r\n}", 2, 5, 11 },
    { "OneLineCircularMediumXS", Layout::bytes, "{\"knob_mode\":\"circular\",\"knob_sensitivity\":\"medium\",\"gui_size\":\"xs\"}", 2, 4, 6 },
    { "LinearNormalS", Layout::bytes, "{\"knob_mode\":\"linear\",\"knob_sensitivity\":\"normal\",\"gui_size\":\"s\"}", 1, 3, 7 },
    { "SizeL", Layout::bytes, "{\"gui_size\":\"l\"}", 1, 3, 9 },
    { "SizeM", Layout::bytes, "{\"gui_size\":\"m\", \"knob_mode\":\"circular\"}", 2, 3, 8 },
    { "KeysInAnotherOrder", Layout::bytes, "{\"gui_size\":\"xxl\",\"knob_sensitivity\":\"medium\",\"knob_mode\":\"circular\"}", 2, 4, 11 },
    { "CapitalCircular", Layout::bytes, "{\"knob_mode\": \"Circular\"}", 1, 3, 8 },
    { "UpperCaseXL", Layout::bytes, "{\"gui_size\": \"XL\"}", 1, 3, 8 },
    { "UpperCaseLow", Layout::bytes, "{\"knob_sensitivity\": \"LOW\", \"gui_size\": \"l\"}", 1, 3, 9 },
    { "PaddedValue", Layout::bytes, "{\"knob_mode\": \" circular\", \"gui_size\": \"xl \"}", 1, 3, 8 },
    { "NumberForSize", Layout::bytes, "{\"gui_size\": 2, \"knob_mode\": \"circular\"}", 2, 3, 8 },
    { "NumberAsTextForSize", Layout::bytes, "{\"gui_size\": \"10\"}", 1, 3, 8 },
    { "BooleanForKnobMode", Layout::bytes, "{\"knob_mode\": true, \"knob_sensitivity\": \"low\"}", 1, 5, 8 },
    { "ObjectForSensitivity", Layout::bytes, "{\"knob_sensitivity\": {\"value\": \"low\"}, \"gui_size\": \"xs\"}", 1, 3, 6 },
    { "NullForKnobMode", Layout::bytes, "{\"knob_mode\": null, \"gui_size\": \"s\"}", 1, 3, 7 },
    { "ExtraKeys", Layout::bytes, "{\"theme\": \"dark\", \"knob_mode\": \"circular\", \"gui_size\": \"l\", \"volume\": 11}", 2, 3, 9 },
    { "KeyInWrongCase", Layout::bytes, "{\"Knob_Mode\": \"circular\", \"GUI_SIZE\": \"xl\"}", 1, 3, 8 },
    { "ByteOrderMark", Layout::bytes, "\xEF\xBB\xBF{\"knob_mode\": \"circular\"}", 2, 3, 8 },
};

float scaleFor (int size)
{
    switch (size)
    {
        case 6: return 0.8f;
        case 7: return 0.9f;
        case 9: return 1.1f;
        case 10: return 1.5f;
        case 11: return 2.0f;
        default: return 1.0f;
    }
}

int pixelsFor (int sensitivity) { return sensitivity == 5 ? 370 : sensitivity == 4 ? 290 : 215; }

struct SettingsRead : MenuFixture, ::testing::WithParamInterface<ReadCase>
{
    void prepareFile (const ReadCase& c)
    {
        if (c.layout == Layout::directory)
            ASSERT_TRUE (settingsFile().createDirectory());
        else if (c.layout == Layout::bytes)
            writeSettings (c.contents);
    }
};
} // namespace

TEST_P (SettingsRead, FileGivesChoicesAndTheirEffectOnTheEditor)
{
    const auto& c = GetParam();
    prepareFile (c);
    const auto before = readBytes (settingsFile());

    const auto stored = Quill::Menu::readSettingsFile (settingsFile().getFullPathName());
    EXPECT_EQ (stored.knobMode, c.knobMode);
    EXPECT_EQ (stored.knobSensitivity, c.sensitivity);
    EXPECT_EQ (stored.uiSize, c.size);

    auto& editor = makeEditor();
    EXPECT_EQ (editor.menu.knobMode, c.knobMode);
    EXPECT_EQ (editor.menu.knobSensitivity, c.sensitivity);
    EXPECT_EQ (editor.menu.uiSize, c.size);

    ASSERT_EQ (editor.knobs.size(), 8);
    const auto style = c.knobMode == 2 ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;
    for (auto* knob : editor.knobs)
    {
        EXPECT_EQ (knob->getSliderStyle(), style) << knob->getComponentID();
        EXPECT_EQ (knob->getMouseDragSensitivity(), pixelsFor (c.sensitivity)) << knob->getComponentID();
    }
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scaleFor (c.size));

    // Opening an editor never writes: the file, or its absence, is as it was.
    EXPECT_EQ (settingsFile().exists(), c.layout != Layout::missing);
    EXPECT_EQ (settingsFile().isDirectory(), c.layout == Layout::directory);
    EXPECT_EQ (readBytes (settingsFile()), before);
}

INSTANTIATE_TEST_SUITE_P (Files, SettingsRead, ::testing::ValuesIn (readCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
struct SettingsReadEditor : MenuFixture
{
};
} // namespace

TEST_F (SettingsReadEditor, ThreeWaySwitchKeepsItsStyleAndSensitivity)
{
    auto& reference = makeEditor();
    ASSERT_EQ (reference.switches.size(), 1);
    const auto style = reference.switches[0]->getSliderStyle();
    const auto pixels = reference.switches[0]->getMouseDragSensitivity();

    writeSettings (settingsJson ("circular", "low", "m"));
    auto& editor = makeEditor();
    EXPECT_EQ (editor.switches[0]->getSliderStyle(), style);
    EXPECT_EQ (editor.switches[0]->getMouseDragSensitivity(), pixels);
}

TEST_F (SettingsReadEditor, RelativeOrEmptyPathGivesDefaults)
{
    for (const auto& path : { juce::String(), juce::String ("settings.json") })
    {
        const auto stored = Quill::Menu::readSettingsFile (path);
        EXPECT_EQ (stored.knobMode, 1) << path;
        EXPECT_EQ (stored.knobSensitivity, 3) << path;
        EXPECT_EQ (stored.uiSize, 8) << path;
    }
}

TEST_F (SettingsReadEditor, SettingsPathIsInTheUsersConfigFolder)
{
    auto& editor = makeEditor();
    EXPECT_EQ (editor.menu.settingsPath, home.getFullPathName() + "/.config/Quillmore/settings.json");
}

TEST_F (SettingsReadEditor, LastEditorOpenedSetsTheSharedScale)
{
    writeSettings (settingsJson ("linear", "normal", "xl"));
    makeEditor();
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    writeSettings (settingsJson ("linear", "normal", "s"));
    makeEditor();
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.9f);
}
