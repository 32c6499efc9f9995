#include "MenuTestSupport.h"

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace MenuTest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

struct PickCase
{
    int itemId;
    const char* knobMode;
    const char* sensitivity;
    const char* size;
    float scale;
};

// Each pick from an editor opened without a settings file.
const PickCase pickCases[] = {
    { 1, "linear", "normal", "m", 1.0f },    { 2, "circular", "normal", "m", 1.0f },
    { 3, "linear", "normal", "m", 1.0f },    { 4, "linear", "medium", "m", 1.0f },
    { 5, "linear", "low", "m", 1.0f },       { 6, "linear", "normal", "xs", 0.8f },
    { 7, "linear", "normal", "s", 0.9f },    { 8, "linear", "normal", "m", 1.0f },
    { 9, "linear", "normal", "l", 1.1f },    { 10, "linear", "normal", "xl", 1.5f },
    { 11, "linear", "normal", "xxl", 2.0f },
};

struct SettingsPick : MenuFixture, ::testing::WithParamInterface<PickCase>
{
};

struct SettingsWrite : MenuFixture
{
};

// A small file system of our own, so that a write can really fail: a full disk or a read-only
// folder (permissions alone don't stop root, and the tests run as root).
class ScopedTmpfs
{
public:
    explicit ScopedTmpfs (const juce::File& where) : folder (where)
    {
        folder.createDirectory();
        mounted = ::mount ("tmpfs", path(), "tmpfs", 0, "size=64k") == 0;
    }

    ~ScopedTmpfs()
    {
        if (mounted)
            ::umount2 (path(), MNT_DETACH);
    }

    bool makeReadOnly() { return ::mount ("tmpfs", path(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0; }

    // Writes a filler file until the file system refuses another byte.
    void fill() const
    {
        const std::string block (4096, 'x');
        auto* f = std::fopen (folder.getChildFile ("filler").getFullPathName().toRawUTF8(), "wb");
        ASSERT_NE (f, nullptr);
        std::setvbuf (f, nullptr, _IONBF, 0);
        while (std::fwrite (block.data(), 1, block.size(), f) == block.size())
        {
        }
        while (std::fwrite (block.data(), 1, 1, f) == 1)
        {
        }
        std::fclose (f);
    }

    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    juce::File folder;
    bool mounted = false;
};

// Lets writes to regular files stop after `bytes`: a write that fails part-way.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        ok = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool ok = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_P (SettingsPick, WritesTheWholeFileInTheFrameworksLayout)
{
    const auto& c = GetParam();
    auto& editor = makeEditor();
    ASSERT_FALSE (settingsFile().exists());

    editor.menu.menuAction (c.itemId);

    EXPECT_EQ (readBytes (settingsFile()), settingsJson (c.knobMode, c.sensitivity, c.size));
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), c.scale);
    EXPECT_EQ (folderEntries (settingsFile().getParentDirectory()), std::vector<std::string> { "settings.json" });

    // A new editor opens with what was picked.
    auto& next = makeEditor();
    EXPECT_EQ (next.menu.knobMode, std::string (c.knobMode) == "circular" ? 2 : 1);
    EXPECT_EQ (juce::String (next.menu.settings->getProperty ("knob_sensitivity").toString()), juce::String (c.sensitivity));
    EXPECT_EQ (juce::String (next.menu.settings->getProperty ("gui_size").toString()), juce::String (c.size));
    EXPECT_TRUE (log.webPages.empty() && log.documents.empty() && log.messages.empty());
}

INSTANTIATE_TEST_SUITE_P (Items, SettingsPick, ::testing::ValuesIn (pickCases),
                          [] (const auto& testInfo) { return "Item" + std::to_string (testInfo.param.itemId); });

TEST_F (SettingsWrite, DefaultFileBytesAreExact)
{
    auto& editor = makeEditor();
    editor.menu.menuAction (Quill::Menu::knobModeLinear);
    EXPECT_EQ (readBytes (settingsFile()),
               "{\r\n  \"knob_mode\": \"linear\",\r\n  \"knob_sensitivity\": \"normal\",\r\n  \"gui_size\": \"m\"\r\n}");
}

TEST_F (SettingsWrite, SuccessivePicksKeepTheOtherKeys)
{
    auto& editor = makeEditor();
    editor.menu.menuAction (2);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "normal", "m"));
    editor.menu.menuAction (5);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "m"));
    editor.menu.menuAction (11);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "xxl"));
    editor.menu.menuAction (1);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("linear", "low", "xxl"));

    for (auto* knob : editor.knobs)
    {
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getMouseDragSensitivity(), 370);
    }
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
}

TEST_F (SettingsWrite, PickingCircularTurnsEveryKnobToRotary)
{
    auto& editor = makeEditor();
    editor.menu.menuAction (2);
    for (auto* knob : editor.knobs)
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::Rotary) << knob->getComponentID();
    EXPECT_EQ (makeEditor().knobs[0]->getSliderStyle(), juce::Slider::Rotary);
}

TEST_F (SettingsWrite, AlreadyTickedItemStillRewritesTheFile)
{
    writeSettings (settingsJson ("linear", "normal", "m"));
    const auto past = juce::Time (2001, 0, 1, 0, 0);
    ASSERT_TRUE (settingsFile().setLastModificationTime (past));

    auto& editor = makeEditor();
    ASSERT_EQ (editor.menu.knobMode, 1);
    editor.menu.menuAction (1);

    EXPECT_GT (settingsFile().getLastModificationTime(), past);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("linear", "normal", "m"));
}

TEST_F (SettingsWrite, AlreadyTickedItemRewritesAnotherLayout)
{
    writeSettings ("{\"knob_mode\":\"circular\",\"knob_sensitivity\":\"low\",\"gui_size\":\"l\"}");
    auto& editor = makeEditor();
    editor.menu.menuAction (2);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "l"));
}

TEST_F (SettingsWrite, ExtraKeysAreDroppedAtTheNextSave)
{
    writeSettings ("{\"theme\": \"dark\", \"gui_size\": \"l\", \"knob_mode\": \"circular\", \"volume\": 11}");
    auto& editor = makeEditor();
    editor.menu.menuAction (4);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "medium", "l"));
}

TEST_F (SettingsWrite, UnusableFileIsLeftAloneUntilAPick)
{
    const std::string text = "this is not JSON\n";
    writeSettings (text);
    auto& editor = makeEditor();
    runMessageLoop (50);
    EXPECT_EQ (readBytes (settingsFile()), text);

    editor.menu.menuAction (9);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("linear", "normal", "l"));
}

TEST_F (SettingsWrite, UnknownValuesOfOtherKeysAreWrittenAsTheirDefaults)
{
    writeSettings ("{\"knob_mode\": \"Circular\", \"knob_sensitivity\": 4, \"gui_size\": \"XL\"}");
    auto& editor = makeEditor();
    editor.menu.menuAction (5);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("linear", "low", "m"));
}

TEST_F (SettingsWrite, DismissedMenuAndUnknownIdsWriteNothing)
{
    auto& editor = makeEditor();
    for (int id : { 0, -1, 17, 100 })
        editor.menu.menuAction (id);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_FALSE (settingsFile().getParentDirectory().exists());
    EXPECT_TRUE (log.webPages.empty() && log.documents.empty() && log.messages.empty());
}

TEST_F (SettingsWrite, ItemsTwelveToSixteenNeverWriteSettings)
{
    auto& editor = makeEditor();
    editor.menu.menuAction (12);
    editor.menu.menuAction (13);
    editor.menu.menuAction (14);
    editor.menu.menuAction (15);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (SettingsWrite, PlainFileWithTheFoldersNameGivesWayToTheFolder)
{
    const auto folder = settingsFile().getParentDirectory();
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (folder, "in the way"));

    auto& editor = makeEditor();
    editor.menu.menuAction (10);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("linear", "normal", "xl"));
}

TEST_F (SettingsWrite, FolderThatCannotBeMadeWritesNothingAndDoesNotCrash)
{
    // A plain file two levels up: the settings folder can't be created beneath it.
    const auto blocker = home.getChildFile ("blocker");
    ASSERT_TRUE (writeBytes (blocker, "a file"));
    auto& editor = makeEditor();
    editor.menu.settingsPath = blocker.getFullPathName() + "/Quillmore/settings.json";

    editor.menu.menuAction (11);
    EXPECT_FALSE (editor.menu.saveSettings (Quill::Menu::uiSizeKey));
    EXPECT_EQ (readBytes (blocker), "a file");
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 2.0f);
    EXPECT_EQ (editor.menu.uiSize, 11);
}

TEST_F (SettingsWrite, ReadOnlyFolderKeepsTheOldFile)
{
    ScopedTmpfs disk (home.getChildFile ("disk"));
    if (! disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";

    const auto file = disk.folder.getChildFile ("Quillmore/settings.json");
    file.getParentDirectory().createDirectory();
    const auto old = settingsJson ("circular", "low", "xl");
    ASSERT_TRUE (writeBytes (file, old));
    ASSERT_TRUE (disk.makeReadOnly());

    auto& editor = makeEditor();
    editor.menu.settingsPath = file.getFullPathName();
    editor.menu.menuAction (6);

    EXPECT_EQ (readBytes (file), old);
    EXPECT_EQ (folderEntries (file.getParentDirectory()), std::vector<std::string> { "settings.json" });
    EXPECT_FALSE (editor.menu.saveSettings (Quill::Menu::uiSizeKey));
    // The choice still applies to the open window.
    EXPECT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 0.8f);
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (SettingsWrite, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    ScopedTmpfs disk (home.getChildFile ("disk"));
    if (! disk.mounted)
        GTEST_SKIP() << "mounting a tmpfs needs root";

    const auto file = disk.folder.getChildFile ("Quillmore/settings.json");
    file.getParentDirectory().createDirectory();
    const auto old = settingsJson ("circular", "low", "xl");
    ASSERT_TRUE (writeBytes (file, old));
    disk.fill();

    auto& editor = makeEditor();
    editor.menu.settingsPath = file.getFullPathName();
    editor.menu.menuAction (3);

    EXPECT_EQ (readBytes (file), old);
    EXPECT_EQ (folderEntries (file.getParentDirectory()), std::vector<std::string> { "settings.json" });

    // Room again: the next pick writes.
    disk.folder.getChildFile ("filler").deleteFile();
    editor.menu.menuAction (4);
    EXPECT_EQ (readBytes (file), settingsJson ("circular", "medium", "xl"));
}

TEST_F (SettingsWrite, WriteStoppedPartWayKeepsTheOldFile)
{
    writeSettings (settingsJson ("circular", "low", "xl"));
    auto& editor = makeEditor();
    {
        // The new text is about 80 bytes; the file system takes the first 20 and then refuses.
        ScopedFileSizeLimit limit (20);
        ASSERT_TRUE (limit.ok);
        editor.menu.menuAction (8);
    }
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "xl"));
    EXPECT_EQ (folderEntries (settingsFile().getParentDirectory()), std::vector<std::string> { "settings.json" });

    editor.menu.menuAction (8);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "m"));
}

TEST_F (SettingsWrite, TwoEditorsKeepEachOthersChoices)
{
    auto& first = makeEditor();
    auto& second = makeEditor();

    first.menu.menuAction (2);
    second.menu.menuAction (5);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "m"));

    first.menu.menuAction (10);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "low", "xl"));

    // Each window keeps what was picked in it.
    EXPECT_EQ (first.knobs[0]->getSliderStyle(), juce::Slider::Rotary);
    EXPECT_EQ (second.knobs[0]->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (second.knobs[0]->getMouseDragSensitivity(), 370);
    EXPECT_EQ (first.knobs[0]->getMouseDragSensitivity(), 215);

    auto& third = makeEditor();
    EXPECT_EQ (third.menu.knobMode, 2);
    EXPECT_EQ (third.menu.knobSensitivity, 5);
    EXPECT_EQ (third.menu.uiSize, 10);
}

TEST_F (SettingsWrite, FileDeletedWhileOpenIsWrittenFromThisEditor)
{
    writeSettings (settingsJson ("circular", "medium", "s"));
    auto& editor = makeEditor();
    settingsFile().deleteFile();
    editor.menu.menuAction (9);
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "medium", "l"));
}
