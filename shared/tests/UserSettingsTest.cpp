// The settings file on its own, without an editor: reading, merging with what is on disk, and
// writes that fail part-way.

#include "FileSupport.h"
#include "TestSupport.h"

#include "shared/gui/UserSettings.h"

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace QuillTest;

namespace
{
using Settings = Quill::UserSettings;
using Key = Settings::Key;

// A small file system of our own, so that a write can really fail: a full disk or a read-only
// folder (permissions alone don't stop root, and the tests run as root).
class ScopedTmpfs
{
public:
    // Creates the folder and mounts a 64 KiB tmpfs on it. mounted records whether the mount
    // succeeded; a fixture skips its tests when it did not.
    explicit ScopedTmpfs (const juce::File& where) : folder (where)
    {
        folder.createDirectory();
        mounted = ::mount ("tmpfs", path(), "tmpfs", 0, "size=64k") == 0;
    }

    ~ScopedTmpfs()
    {
        // A lazy detach, so the unmount goes through even if something still holds a file on it.
        if (mounted)
            ::umount2 (path(), MNT_DETACH);
    }

    // Remounts in place, keeping the files already written. The size option is given again.
    bool makeReadOnly() { return ::mount ("tmpfs", path(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0; }

    // Writes a filler file until the file system refuses another byte.
    void fill() const
    {
        // One 4096-byte block, written over and over.
        const std::string block (4096, 'x');
        auto* f = std::fopen (folder.getChildFile ("filler").getFullPathName().toRawUTF8(), "wb");
        ASSERT_NE (f, nullptr);
        // Unbuffered, so each fwrite reaches the file system at once and its result reports the
        // real outcome.
        std::setvbuf (f, nullptr, _IONBF, 0);
        while (std::fwrite (block.data(), 1, block.size(), f) == block.size())
        {
        }
        // Whole blocks stop at the first short write. Single bytes then take whatever room is
        // left, so not one byte remains free.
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
    // SIGXFSZ is ignored, so going past the limit makes the write fail instead of ending the
    // process. Only the soft limit is lowered, and ok is false if setrlimit refuses.
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        ok = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    // Restores the earlier limit and signal handler, so the writes that follow are unrestricted
    // again.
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

struct UserSettingsFile : ::testing::Test
{
    void SetUp() override
    {
        // Each test gets a folder that did not exist before; TearDown removes it with everything
        // inside.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quill-settings", "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Two levels below the fresh folder, so Quillmore does not exist until a write or save makes
    // it.
    juce::File file() const { return folder.getChildFile ("Quillmore/settings.json"); }

    void write (const std::string& bytes) const
    {
        // The parent is created first because each test starts from an empty folder.
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (writeBytes (file(), bytes));
    }

    juce::File folder;
};

// The copy every save case sets before saving one key.
const Settings::Choices circularLowXL { Settings::KnobMode::circular, Settings::KnobSensitivity::low, Settings::UiSize::xl };

struct SaveCase
{
    const char* name;
    const char* fileBefore; // null: no file
    Key changed;
    std::string fileAfter;
};

// A copy holding circular, low and xl saves one key; the file's own keys win for the others.
const SaveCase saveCases[] = {
    { "NoFileTakesEveryKeyFromTheCopy", nullptr, Key::uiSize, settingsJson ("circular", "low", "xl") },
    { "FileKeepsTheKeysNotChanged", "{\"knob_mode\": \"linear\", \"knob_sensitivity\": \"medium\", \"gui_size\": \"s\"}",
      Key::knobSensitivity, settingsJson ("linear", "low", "s") },
    { "KeyTheFileLacksComesFromTheCopy", "{\"knob_mode\": \"linear\"}", Key::uiSize, settingsJson ("linear", "low", "xl") },
    { "UnknownValueInTheFileIsItsDefault", "{\"knob_mode\": \"Circular\", \"gui_size\": \"m\"}", Key::knobSensitivity,
      settingsJson ("linear", "low", "m") },
    { "ValueOfAnotherTypeCountsAsLacking", "{\"knob_mode\": 2, \"gui_size\": true}", Key::knobSensitivity,
      settingsJson ("circular", "low", "xl") },
    { "UnusableFileCountsAsNone", "[1, 2", Key::knobMode, settingsJson ("circular", "low", "xl") },
};

struct UserSettingsSave : UserSettingsFile, ::testing::WithParamInterface<SaveCase>
{
};
} // namespace

// With the file prepared, all three keys are set on the copy and one key is saved. Take
// FileKeepsTheKeysNotChanged: the file holds linear, medium and s, and saving knobSensitivity
// writes linear, low and s. In UnknownValueInTheFileIsItsDefault, "Circular" with a capital is
// unknown, so knob_mode falls back to linear.
TEST_P (UserSettingsSave, ChangedKeyFromTheCopyTheRestFromTheFile)
{
    const auto& c = GetParam();
    if (c.fileBefore != nullptr)
        write (c.fileBefore);

    Settings settings (file());
    settings.set (circularLowXL.knobMode);
    settings.set (circularLowXL.knobSensitivity);
    settings.set (circularLowXL.uiSize);
    ASSERT_TRUE (settings.save (c.changed));

    EXPECT_EQ (readBytes (file()), c.fileAfter);
    EXPECT_TRUE (settings.getChoices() == circularLowXL) << "saving leaves the copy as it was";
    // Only settings.json may remain; no temporary file may be left beside it.
    EXPECT_EQ (folderEntries (file().getParentDirectory()), std::vector<std::string> { "settings.json" });
}

INSTANTIATE_TEST_SUITE_P (Files, UserSettingsSave, ::testing::ValuesIn (saveCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// gui_size "xxl" is read, the unknown key theme is ignored, and the missing keys take linear and
// normal. The circular set before load is replaced. The file's bytes stay the same, so load does
// not rewrite a file even when it holds an unknown key.
TEST_F (UserSettingsFile, LoadReplacesTheCopyAndNeverWrites)
{
    const auto text = std::string ("{\"gui_size\": \"xxl\", \"theme\": \"dark\"}");
    write (text);
    Settings settings (file());
    settings.set (Settings::KnobMode::circular);
    settings.load();
    const Settings::Choices expected { Settings::KnobMode::linear, Settings::KnobSensitivity::normal, Settings::UiSize::xxl };
    EXPECT_TRUE (settings.getChoices() == expected);
    EXPECT_EQ (readBytes (file()), text);
}

TEST_F (UserSettingsFile, NoFileNameWritesNothing)
{
    // A default juce::File has no name, so save reports failure.
    EXPECT_FALSE (Settings (juce::File()).save (Key::knobMode));
}

// A plain file where the Quillmore folder belongs is replaced by that folder. The keys not set
// take the defaults linear and normal.
TEST_F (UserSettingsFile, PlainFileWithTheFoldersNameGivesWayToTheFolder)
{
    ASSERT_TRUE (writeBytes (file().getParentDirectory(), "in the way"));
    Settings settings (file());
    settings.set (Settings::UiSize::xl);
    ASSERT_TRUE (settings.save (Key::uiSize));
    EXPECT_TRUE (file().getParentDirectory().isDirectory());
    EXPECT_EQ (readBytes (file()), settingsJson ("linear", "normal", "xl"));
}

// save must fail and leave the blocking file's contents untouched.
TEST_F (UserSettingsFile, FolderThatCannotBeMadeWritesNothing)
{
    // A plain file two levels up: the settings folder can't be created beneath it.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (writeBytes (blocker, "a file"));
    Settings settings (blocker.getChildFile ("Quillmore/settings.json"));
    EXPECT_FALSE (settings.save (Key::uiSize));
    EXPECT_EQ (readBytes (blocker), "a file");
}

namespace
{
// A settings file on a small file system of its own, holding circular, low and xl.
struct UserSettingsOnTmpfs : UserSettingsFile
{
    void SetUp() override
    {
        UserSettingsFile::SetUp();
        disk = std::make_unique<ScopedTmpfs> (folder.getChildFile ("disk"));
        // Without a working mount there is no file system to fill, so the test is skipped rather
        // than failed.
        if (! disk->mounted)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        onDisk = disk->folder.getChildFile ("Quillmore/settings.json");
        onDisk.getParentDirectory().createDirectory();
        // Every test here starts from this file on the tmpfs, holding circular, low and xl.
        ASSERT_TRUE (writeBytes (onDisk, old));
    }

    void TearDown() override
    {
        // Unmounts before the base TearDown deletes the folder, so the recursive delete does not
        // reach into a mounted file system.
        disk.reset();
        UserSettingsFile::TearDown();
    }

    // Checks both the old bytes and that no half-written temporary file is left in the folder.
    void expectOldFileAlone() const
    {
        EXPECT_EQ (readBytes (onDisk), old);
        EXPECT_EQ (folderEntries (onDisk.getParentDirectory()), std::vector<std::string> { "settings.json" });
    }

    const std::string old = settingsJson ("circular", "low", "xl");
    std::unique_ptr<ScopedTmpfs> disk;
    juce::File onDisk;
};
} // namespace

TEST_F (UserSettingsOnTmpfs, ReadOnlyFolderKeepsTheOldFile)
{
    ASSERT_TRUE (disk->makeReadOnly());
    Settings settings (onDisk);
    settings.set (Settings::UiSize::xs);
    EXPECT_FALSE (settings.save (Key::uiSize));
    expectOldFileAlone();
}

TEST_F (UserSettingsOnTmpfs, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // The disk is filled before load, and reading still works. After the failed save, deleting the
    // filler makes room. The next save then writes medium alongside the circular and xl that load
    // read.
    disk->fill();
    Settings settings (onDisk);
    settings.load();
    settings.set (Settings::KnobSensitivity::normal);
    EXPECT_FALSE (settings.save (Key::knobSensitivity));
    expectOldFileAlone();

    // Room again: the next save writes.
    disk->folder.getChildFile ("filler").deleteFile();
    settings.set (Settings::KnobSensitivity::medium);
    EXPECT_TRUE (settings.save (Key::knobSensitivity));
    EXPECT_EQ (readBytes (onDisk), settingsJson ("circular", "medium", "xl"));
}

// The soft limit is in force only inside the block. The failed save must leave the old file whole
// and alone in its folder. Once the limit is restored, the same settings save m successfully.
TEST_F (UserSettingsFile, WriteStoppedPartWayKeepsTheOldFile)
{
    write (settingsJson ("circular", "low", "xl"));
    Settings settings (file());
    settings.load();
    settings.set (Settings::UiSize::m);
    {
        // The new text is about 80 bytes; the file system takes the first 20 and then refuses.
        ScopedFileSizeLimit limit (20);
        ASSERT_TRUE (limit.ok);
        EXPECT_FALSE (settings.save (Key::uiSize));
    }
    EXPECT_EQ (readBytes (file()), settingsJson ("circular", "low", "xl"));
    EXPECT_EQ (folderEntries (file().getParentDirectory()), std::vector<std::string> { "settings.json" });

    EXPECT_TRUE (settings.save (Key::uiSize));
    EXPECT_EQ (readBytes (file()), settingsJson ("circular", "low", "m"));
}
