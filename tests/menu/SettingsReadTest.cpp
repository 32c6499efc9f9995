/*
 * Checks how the user settings file is read. A table of file states and contents drives a
 * parameterised test that compares the choices read from the file, the choices an opened editor
 * holds, every knob's slider style and drag sensitivity, and the desktop's global scale against
 * the expected values. It then confirms the path was left exactly as it was. Unusable files fall
 * back to linear, normal and m, and so do unknown, wrongly cased or wrongly typed values and
 * wrongly cased keys. The fallback is per key, so a valid value is kept even when other keys are
 * bad. Fixed tests cover the switch controls, reading a default-constructed file, the settings
 * path, and the shared scale following the latest editor.
 */
#include "MenuTestSupport.h"
#include "product/PanelLayout.h"

#include <algorithm>

using namespace MenuTest;

namespace
{
// Registered during static initialisation so GoogleTest sets up the JuceEnvironment before any
// test here runs. GoogleTest takes ownership of the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// How prepareFile leaves the settings path before a case: nothing there, a directory in the file's
// place, or a file holding the case's contents, which may be zero bytes.
enum class Layout
{
    missing,
    directory,
    bytes
};

using Settings = Quill::UserSettings;
using Mode = Settings::KnobMode;
using Sensitivity = Settings::KnobSensitivity;
using Size = Settings::UiSize;

// Counts the rows of the panel control table with the given part, so the expected number of
// controls follows that table rather than a fixed count.
int numberOnThePanel (Quill::PanelPart part)
{
    return (int) std::count_if (std::begin (Quill::panelControls), std::end (Quill::panelControls),
                                [part] (const auto& row) { return row.part == part; });
}

// One row of the read table. It holds the layout and bytes to prepare, and the three choices that
// reading must give. The name also becomes the test's name.
struct ReadCase
{
    const char* name;
    Layout layout;
    const char* contents;
    Mode knobMode;
    Sensitivity sensitivity;
    Size size;
};

// The defaults are linear, normal and m. Example: KnobModeMissing holds a valid sensitivity and
// size, so only knob mode falls back, giving linear, low, xl. In UpperCaseLow, size l is kept but
// LOW is not accepted, so sensitivity stays normal.
const ReadCase readCases[] = {
    { "MissingFile", Layout::missing, "", Mode::linear, Sensitivity::normal, Size::m },
    { "DirectoryInItsPlace", Layout::directory, "", Mode::linear, Sensitivity::normal, Size::m },
    { "Empty", Layout::bytes, "", Mode::linear, Sensitivity::normal, Size::m },
    { "OnlyWhiteSpace", Layout::bytes, " \r\n\t", Mode::linear, Sensitivity::normal, Size::m },
    { "PlainWord", Layout::bytes, "circular", Mode::linear, Sensitivity::normal, Size::m },
    { "PlainText", Layout::bytes, "knob_mode = circular\ngui_size = xl\n", Mode::linear, Sensitivity::normal, Size::m },
    { "TruncatedObject", Layout::bytes, "{\"knob_mode\": \"circular\", \"gui_si", Mode::linear, Sensitivity::normal, Size::m },
    { "JsonArray", Layout::bytes, "[\"circular\", \"low\", \"xl\"]", Mode::linear, Sensitivity::normal, Size::m },
    { "ArrayOfTheObject", Layout::bytes, "[{\"knob_mode\": \"circular\"}]", Mode::linear, Sensitivity::normal, Size::m },
    { "EmptyObject", Layout::bytes, "{}", Mode::linear, Sensitivity::normal, Size::m },
    { "KnobModeMissing", Layout::bytes, "{\"knob_sensitivity\": \"low\", \"gui_size\": \"xl\"}", Mode::linear, Sensitivity::low, Size::xl },
    { "SensitivityMissing", Layout::bytes, "{\"knob_mode\": \"circular\", \"gui_size\": \"s\"}", Mode::circular, Sensitivity::normal, Size::s },
    { "SizeMissing", Layout::bytes, "{\"knob_mode\": \"circular\", \"knob_sensitivity\": \"medium\"}", Mode::circular, Sensitivity::medium, Size::m },
    { "OnlyXL", Layout::bytes, "{\"gui_size\": \"xl\"}", Mode::linear, Sensitivity::normal, Size::xl },
    { "WrittenLayoutDefaults", Layout::bytes, "{\r\n  \"knob_mode\": \"linear\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"m\"\r\n}", Mode::linear, Sensitivity::normal, Size::m },
    { "WrittenLayoutCircularLowXXL", Layout::bytes, "{\r\n  \"knob_mode\": \"circular\",\r\n  \"knob_sensitivity\": \"low\",\r\n  \"gui_size\": \"xxl\"\r\n}", Mode::circular, Sensitivity::low, Size::xxl },
    { "OneLineCircularMediumXS", Layout::bytes, "{\"knob_mode\":\"circular\",\"knob_sensitivity\":\"medium\",\"gui_size\":\"xs\"}", Mode::circular, Sensitivity::medium, Size::xs },
    { "LinearNormalS", Layout::bytes, "{\"knob_mode\":\"linear\",\"knob_sensitivity\":\"normal\",\"gui_size\":\"s\"}", Mode::linear, Sensitivity::normal, Size::s },
    { "SizeL", Layout::bytes, "{\"gui_size\":\"l\"}", Mode::linear, Sensitivity::normal, Size::l },
    { "SizeM", Layout::bytes, "{\"gui_size\":\"m\", \"knob_mode\":\"circular\"}", Mode::circular, Sensitivity::normal, Size::m },
    { "KeysInAnotherOrder", Layout::bytes, "{\"gui_size\":\"xxl\",\"knob_sensitivity\":\"medium\",\"knob_mode\":\"circular\"}", Mode::circular, Sensitivity::medium, Size::xxl },
    { "CapitalCircular", Layout::bytes, "{\"knob_mode\": \"Circular\"}", Mode::linear, Sensitivity::normal, Size::m },
    { "UpperCaseXL", Layout::bytes, "{\"gui_size\": \"XL\"}", Mode::linear, Sensitivity::normal, Size::m },
    { "UpperCaseLow", Layout::bytes, "{\"knob_sensitivity\": \"LOW\", \"gui_size\": \"l\"}", Mode::linear, Sensitivity::normal, Size::l },
    { "PaddedValue", Layout::bytes, "{\"knob_mode\": \" circular\", \"gui_size\": \"xl \"}", Mode::linear, Sensitivity::normal, Size::m },
    { "NumberForSize", Layout::bytes, "{\"gui_size\": 2, \"knob_mode\": \"circular\"}", Mode::circular, Sensitivity::normal, Size::m },
    { "NumberAsTextForSize", Layout::bytes, "{\"gui_size\": \"10\"}", Mode::linear, Sensitivity::normal, Size::m },
    { "BooleanForKnobMode", Layout::bytes, "{\"knob_mode\": true, \"knob_sensitivity\": \"low\"}", Mode::linear, Sensitivity::low, Size::m },
    { "ObjectForSensitivity", Layout::bytes, "{\"knob_sensitivity\": {\"value\": \"low\"}, \"gui_size\": \"xs\"}", Mode::linear, Sensitivity::normal, Size::xs },
    { "NullForKnobMode", Layout::bytes, "{\"knob_mode\": null, \"gui_size\": \"s\"}", Mode::linear, Sensitivity::normal, Size::s },
    { "ExtraKeys", Layout::bytes, "{\"theme\": \"dark\", \"knob_mode\": \"circular\", \"gui_size\": \"l\", \"volume\": 11}", Mode::circular, Sensitivity::normal, Size::l },
    { "KeyInWrongCase", Layout::bytes, "{\"Knob_Mode\": \"circular\", \"GUI_SIZE\": \"xl\"}", Mode::linear, Sensitivity::normal, Size::m },
    { "ByteOrderMark", Layout::bytes, "\xEF\xBB\xBF{\"knob_mode\": \"circular\"}", Mode::circular, Sensitivity::normal, Size::m },
};

// The global scale expected for each size, compared exactly with the Desktop factor. m and any
// unlisted value give 1.0.
float scaleFor (Size size)
{
    switch (size)
    {
        case Size::xs: return 0.8f;
        case Size::s: return 0.9f;
        case Size::l: return 1.1f;
        case Size::xl: return 1.5f;
        case Size::xxl: return 2.0f;
        case Size::m:
        default: return 1.0f;
    }
}

// The drag sensitivity expected for each knob: low 370, medium 290, anything else 215. In JUCE
// this is the pixel distance of a drag across the full range.
int pixelsFor (Sensitivity sensitivity)
{
    return sensitivity == Sensitivity::low ? 370 : (sensitivity == Sensitivity::medium ? 290 : 215);
}

// Fixture for the table-driven test. MenuFixture supplies settingsFile, writeSettings, readBytes
// and makeEditor.
struct SettingsRead : MenuFixture, ::testing::WithParamInterface<ReadCase>
{
    void prepareFile (const ReadCase& c)
    {
        // A missing layout writes nothing, so the path stays absent. A directory layout puts a
        // folder where the file should be, so the reader must cope with a path that is not a file.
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
    // Snapshot taken before any read. It is compared at the end to show that neither reading nor
    // opening an editor changed the path.
    const auto before = readBytes (settingsFile());

    // Choices are built in field order: knob mode, sensitivity, size.
    const Settings::Choices expected { c.knobMode, c.sensitivity, c.size };
    // The static reader is checked here and the editor's own load below, so the two must agree on
    // every case.
    EXPECT_TRUE (Settings::read (settingsFile()) == expected);

    auto& editor = makeEditor();
    EXPECT_TRUE (editor.getUserSettings().getChoices() == expected);

    // ASSERT stops the test on a count mismatch, so the per-knob loop below never runs over a
    // different set of knobs than the table lists.
    ASSERT_EQ (editor.getKnobs().size(), numberOnThePanel (Quill::PanelPart::knob));
    // Circular maps to JUCE's Rotary style and linear to RotaryHorizontalVerticalDrag.
    const auto style = c.knobMode == Mode::circular ? juce::Slider::Rotary : juce::Slider::RotaryHorizontalVerticalDrag;
    for (auto* knob : editor.getKnobs())
    {
        // Streaming the component ID names the failing knob in the message.
        EXPECT_EQ (knob->getSliderStyle(), style) << knob->getComponentID();
        EXPECT_EQ (knob->getMouseDragSensitivity(), pixelsFor (c.sensitivity)) << knob->getComponentID();
    }
    // The scale is a Desktop-wide value, so this reads what the editor just opened has set.
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), scaleFor (c.size));

    // Opening an editor never writes: the file, or its absence, is as it was.
    EXPECT_EQ (settingsFile().exists(), c.layout != Layout::missing);
    EXPECT_EQ (settingsFile().isDirectory(), c.layout == Layout::directory);
    EXPECT_EQ (readBytes (settingsFile()), before);
}

// Each row becomes its own test named by its name field, so row names must be unique and usable as
// GoogleTest names.
INSTANTIATE_TEST_SUITE_P (Files, SettingsRead, ::testing::ValuesIn (readCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
struct SettingsReadEditor : MenuFixture
{
};
} // namespace

// The reference editor opens with no file. A second editor opened after a circular, low file must
// give its first switch the same style and sensitivity, so knob choices must not reach switches.
TEST_F (SettingsReadEditor, ThreeWaySwitchKeepsItsStyleAndSensitivity)
{
    auto& reference = makeEditor();
    ASSERT_EQ (reference.getSwitches().size(), numberOnThePanel (Quill::PanelPart::threeWaySwitch));
    // At least one switch is required because only the first is compared.
    ASSERT_GE (reference.getSwitches().size(), 1);
    const auto style = reference.getSwitches()[0]->getSliderStyle();
    const auto pixels = reference.getSwitches()[0]->getMouseDragSensitivity();

    writeSettings (settingsJson ("circular", "low", "m"));
    auto& editor = makeEditor();
    EXPECT_EQ (editor.getSwitches()[0]->getSliderStyle(), style);
    EXPECT_EQ (editor.getSwitches()[0]->getMouseDragSensitivity(), pixels);
}

TEST_F (SettingsReadEditor, NoFileGivesDefaults)
{
    // A default-constructed juce::File has no path; reading it must give default-constructed
    // Choices.
    EXPECT_TRUE (Settings::read (juce::File()) == Settings::Choices {});
}

TEST_F (SettingsReadEditor, SettingsPathIsInTheUsersConfigFolder)
{
    auto& editor = makeEditor();
    // The file must sit in the .config folder under the fixture's home folder, not in any
    // system-wide location.
    EXPECT_EQ (editor.getUserSettings().getFile(), home.getChildFile (".config/Quillmore/settings.json"));
}

TEST_F (SettingsReadEditor, LastEditorOpenedSetsTheSharedScale)
{
    writeSettings (settingsJson ("linear", "normal", "xl"));
    makeEditor();
    // Desktop holds one scale for all editors, so the second editor's s (0.9) replaces the first
    // one's xl (1.5).
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.5f);
    writeSettings (settingsJson ("linear", "normal", "s"));
    makeEditor();
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.9f);
}
