/*
 * Drives the editor's menu actions and the real popup menu inside the fixture's temporary home and
 * desktop log. Actions that open links or files are checked through the recorded web pages and
 * documents; the manual lookup is checked against the user data folder, the system data folder
 * that XDG_DATA_DIRS points at, and a real cmake install. The popup tests show the editor as a
 * desktop window, open the menu, find its windows as visible desktop components that are not
 * editors, and send key presses straight to them. Menus open, close and report their pick
 * asynchronously, so the message loop is pumped between steps.
 */
#include "MenuTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace MenuTest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

const char* const webManual = "https://www.quillmore.com/files/content/products/ferrovox/Quillmore_Ferrovox_Manual.pdf";

struct MenuAction : MenuFixture
{
    // Windows on the desktop other than the editors: the open menus and dialogs.
    std::vector<juce::Component*> popups() const
    {
        std::vector<juce::Component*> found;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* c = desktop.getComponent (i);
            const bool isEditor = std::any_of (editors.begin(), editors.end(), [c] (const auto& e) { return e.get() == c; });
            if (! isEditor && c->isVisible())
                found.push_back (c);
        }
        return found;
    }

    // Adding the editor to the desktop gives it a real window for popup menus to attach to; the
    // 100 ms loop lets that window come up before the test goes on.
    Quill::FerrovoxEditor& makeShownEditor()
    {
        auto& editor = makeEditor();
        editor.setVisible (true);
        editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        runMessageLoop (100);
        return editor;
    }

    // Calls keyPressed on the menu window directly instead of posting a key event; any window that
    // the key makes open still needs the message loop to appear.
    static void press (juce::Component* window, int keyCode) { window->keyPressed (juce::KeyPress (keyCode)); }

    // Writes a few bytes with a PDF header at dataFolder/place, creating the parent folders first;
    // the default place is the user data path the lookup is expected to find.
    juce::File installManual (const juce::File& dataFolder, const char* place = "Quillmore/Manuals/Ferrovox.pdf") const
    {
        const auto file = dataFolder.getChildFile (place);
        file.getParentDirectory().createDirectory();
        writeBytes (file, "%PDF-1.7\n");
        return file;
    }
};
} // namespace

TEST_F (MenuAction, CheckForUpdatesOpensTheAccountPage)
{
    auto& editor = makeEditor();
    editor.getMenu().menuAction (Quill::Menu::checkForUpdates);
    EXPECT_EQ (log.webPages, std::vector<juce::String> { "https://www.quillmore.com/account" });
    EXPECT_TRUE (log.documents.empty());
}

TEST_F (MenuAction, ManualNotInstalledOpensTheWebCopy)
{
    // A copy under /usr would be found by the lookup and defeat the web-fallback expectation, so
    // the test is skipped on such a machine.
    if (juce::File ("/usr/Quillmore/Manuals/Ferrovox.pdf").exists())
        GTEST_SKIP() << "a system-wide copy is installed on this machine";
    auto& editor = makeEditor();
    // An empty File means no manual was found, which sends openManual to the web copy.
    EXPECT_EQ (Quill::Menu::findInstalledManual ("Ferrovox"), juce::File());
    editor.getMenu().menuAction (Quill::Menu::openManual);
    EXPECT_EQ (log.webPages, std::vector<juce::String> { webManual });
    EXPECT_TRUE (log.documents.empty());
}

TEST_F (MenuAction, ManualInstalledForTheUserIsOpened)
{
    const auto manual = installManual (home.getChildFile (".local/share"));
    auto& editor = makeEditor();
    EXPECT_EQ (Quill::Menu::findInstalledManual ("Ferrovox"), manual);
    editor.getMenu().menuAction (Quill::Menu::openManual);
    EXPECT_EQ (log.documents, std::vector<juce::File> { manual });
    EXPECT_TRUE (log.webPages.empty());
}

TEST_F (MenuAction, ManualFoundWithoutXdgDataHomeUnderHome)
{
    // With XDG_DATA_HOME unset, the lookup has to fall back to $HOME/.local/share, and HOME is the
    // fixture's temporary folder.
    unsetenv ("XDG_DATA_HOME");
    const auto manual = installManual (home.getChildFile (".local/share"));
    EXPECT_EQ (Quill::Menu::findInstalledManual ("Ferrovox"), manual);
}

TEST_F (MenuAction, ManualOfASystemPackageIsFoundAfterTheUsersOwn)
{
    // An installation into a system prefix, the Windows installer's folder, and the Debian
    // package's documentation folder.
    for (const char* place : { "Quillmore/Manuals/Ferrovox.pdf", "Quillmore/Ferrovox/Ferrovox.pdf", "doc/ferrovox/Ferrovox.pdf" })
    {
        SCOPED_TRACE (place);
        // First a manual present only in the system data folder must be found; then a user copy at
        // the default place must win over it. Both are deleted so the next place starts with
        // neither.
        const auto packaged = installManual (home.getChildFile ("system-share"), place);
        EXPECT_EQ (Quill::Menu::findInstalledManual ("Ferrovox"), packaged);

        const auto own = installManual (home.getChildFile (".local/share"));
        EXPECT_EQ (Quill::Menu::findInstalledManual ("Ferrovox"), own);
        own.deleteFile();
        packaged.deleteFile();
    }
}

TEST_F (MenuAction, FolderNamedLikeTheManualIsNotAManual)
{
    if (juce::File ("/usr/Quillmore/Manuals/Ferrovox.pdf").exists())
        GTEST_SKIP() << "a system-wide copy is installed on this machine";
    // Only a regular file counts: a directory at the manual's path yields an empty File.
    ASSERT_TRUE (home.getChildFile (".local/share/Quillmore/Manuals/Ferrovox.pdf").createDirectory());
    EXPECT_EQ (Quill::Menu::findInstalledManual ("Ferrovox"), juce::File());
}

// Installs the build's manual component with the build's own cmake into a prefix under the
// temporary home; since XDG_DATA_HOME is prefix/share, the lookup must find the installed file
// there, byte for byte the built one.
TEST_F (MenuAction, CmakeInstallPutsTheManualWhereTheMenuLooks)
{
    const juce::File built (FERROVOX_MANUAL_PDF);
    if (! built.existsAsFile())
        GTEST_SKIP() << "the manual is not built in this build folder (target 'manual')";

    const auto prefix = home.getChildFile (".local");
    // Every path is quoted so spaces survive the shell; output is discarded and only the exit
    // status is checked.
    const auto command = juce::String ("\"") + FERROVOX_CMAKE_COMMAND + "\" --install \"" + FERROVOX_BINARY_DIR
                         + "\" --component manual --prefix \"" + prefix.getFullPathName() + "\" > /dev/null";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;

    const auto found = Quill::Menu::findInstalledManual ("Ferrovox");
    EXPECT_EQ (found, prefix.getChildFile ("share/Quillmore/Manuals/Ferrovox.pdf"));
    EXPECT_EQ (readBytes (found), readBytes (built));
}

TEST_F (MenuAction, AboutComesToTheFrontWithFocus)
{
    auto& editor = makeShownEditor();
    auto& about = editor.partsForTests().about;
    // The About panel starts as the first, backmost child and must become the last, frontmost one
    // with the full 1280 by 350 bounds.
    ASSERT_EQ (editor.getIndexOfChildComponent (&about), 0);
    editor.getMenu().menuAction (Quill::Menu::showAbout);
    EXPECT_EQ (editor.getIndexOfChildComponent (&about), editor.getNumChildComponents() - 1);
    EXPECT_EQ (about.getBounds(), juce::Rectangle<int> (0, 0, 1280, 350));
}

TEST_F (MenuAction, MenuOpensAndAPickReachesTheEditor)
{
    auto& editor = makeShownEditor();
    ASSERT_TRUE (popups().empty());

    editor.getMenu().show();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popups().size() == 1; })) << "the menu did not open";
    const auto windows = popups();
    // Only one popup exists at this point, so it is the main menu.
    auto* mainMenu = windows[0];

    // Down to "Knob Mode", right into its sub-menu ("Linear"), down to "Circular", return.
    press (mainMenu, juce::KeyPress::downKey);
    press (mainMenu, juce::KeyPress::rightKey);
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popups().size() == 2; })) << "the sub-menu did not open";
    const auto withSubMenu = popups();
    // The desktop order of the two windows is not relied on: whichever one is not the main menu is
    // the sub-menu.
    auto* subMenu = withSubMenu[0] == mainMenu ? withSubMenu[1] : withSubMenu[0];
    press (subMenu, juce::KeyPress::downKey);
    press (subMenu, juce::KeyPress::returnKey);

    // The pick is applied after the menus close and written to the settings file, so both are
    // waited for.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popups().empty() && settingsFile().exists(); }));
    EXPECT_EQ (editor.getUserSettings().getChoices().knobMode, Quill::UserSettings::KnobMode::circular);
    // settingsJson takes knob mode, sensitivity and size; only the mode differs from the defaults.
    EXPECT_EQ (readBytes (settingsFile()), settingsJson ("circular", "normal", "m"));
}

TEST_F (MenuAction, MenuClosesWithTheEditorAndItsCallbackDoesNothing)
{
    auto& editor = makeShownEditor();
    editor.getMenu().show();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popups().size() == 1; })) << "the menu did not open";

    // The dismissal calls the menu's callback with 0 on an editor that no longer exists.
    closeEditor (editor);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popups().empty(); }));
    runMessageLoop (100);
    EXPECT_FALSE (settingsFile().exists());
}

TEST_F (MenuAction, DismissedMenuDoesNothing)
{
    auto& editor = makeShownEditor();
    editor.getMenu().show();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return popups().size() == 1; })) << "the menu did not open";

    // Escape dismisses the menu, and a dismissal must record nothing: no settings, no page, no
    // document, no message.
    press (popups()[0], juce::KeyPress::escapeKey);
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popups().empty(); }));
    runMessageLoop (100);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_TRUE (log.webPages.empty() && log.documents.empty() && log.messages.empty());
}

TEST_F (MenuAction, GearOpensTheMenu)
{
    auto& editor = makeShownEditor();
    // The gear button is a second way to open the same menu.
    editor.partsForTests().settingsButton.triggerClick();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popups().size() == 1; })) << "the menu did not open";
    // Closing the menu here keeps it from staying open over TearDown.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (runMessageLoopUntil ([this] { return popups().empty(); }));
}
