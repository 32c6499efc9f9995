/*
 * Checks the preset text built from the editor's controls and how finishPresetSave writes it. The
 * expected texts list every control as "name: value" with CRLF line endings, and choice levers
 * also with their choice name; changeEveryControl sets each parameter to the value found in
 * changedPreset. The save tests cover overwriting a longer file, a cancelled dialog passed as an
 * empty File, targets that cannot be written and produce a single warning in the log, and an
 * editor that is gone before or while the dialog is open, where nothing is written and nothing is
 * shown.
 */
#include "MenuTestSupport.h"

#include "product/Parameters.h"
#include "shared/gui/PresetFile.h"

using namespace MenuTest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

// Continuous controls print their normalised value; choice parameters print the choice index and
// its text, e.g. "Mode: 0 Comp".
const std::string defaultPreset = "Preset for Ferrovox\r\n"
                                  "\r\n"
                                  "Input: 0.5\r\n"
                                  "MakeUp: 0.5\r\n"
                                  "Thresh: 1\r\n"
                                  "Mix: 1\r\n"
                                  "SC High: 0\r\n"
                                  "SC Low: 1\r\n"
                                  "Attack: 0.5\r\n"
                                  "Release: 0.5\r\n"
                                  "Power: 1 On\r\n"
                                  "Mode: 0 Comp\r\n"
                                  "Link: 1 Stereo\r\n"
                                  "SC Listen: 0 Off\r\n"
                                  "VU Mode: 1 GR\r\n";

// VU Mode set to normalised 1.0 prints as index 2 "Out" against the default "1 GR", so that
// parameter has three choices.
const std::string changedPreset = "Preset for Ferrovox\r\n"
                                  "\r\n"
                                  "Input: 0.25\r\n"
                                  "MakeUp: 0.75\r\n"
                                  "Thresh: 0.125\r\n"
                                  "Mix: 0.5\r\n"
                                  "SC High: 0.375\r\n"
                                  "SC Low: 0.625\r\n"
                                  "Attack: 0\r\n"
                                  "Release: 1\r\n"
                                  "Power: 0 Off\r\n"
                                  "Mode: 1 Lim\r\n"
                                  "Link: 0 DualM\r\n"
                                  "SC Listen: 1 On\r\n"
                                  "VU Mode: 2 Out\r\n";

struct PresetFile : MenuFixture
{
    // Sets a parameter of the most recently made processor, the one behind the test's editor, with
    // a normalised 0 to 1 value.
    void set (const char* id, float normalised)
    {
        processors.back()->getValueTreeState().getParameter (id)->setValueNotifyingHost (normalised);
    }

    void changeEveryControl()
    {
        // The link would drag MakeUp along with Input; it is only on during a right-button drag.
        set ("Input", 0.25f);
        set ("MakeUp", 0.75f);
        set ("Thresh", 0.125f);
        set ("Mix", 0.5f);
        set ("SC High", 0.375f);
        set ("SC Low", 0.625f);
        set ("Attack", 0.0f);
        set ("Release", 1.0f);
        set ("Power", 0.0f);
        set ("Mode", 1.0f);
        set ("Link", 0.0f);
        set ("SC Listen", 1.0f);
        set ("VU Mode", 1.0f);
        // Gives the editor's controls time to catch up with the new parameter values before the
        // preset is built from them.
        runMessageLoop (50);
    }

    juce::File target() const { return home.getChildFile ("Documents/preset.h"); }
};
} // namespace

TEST_F (PresetFile, DefaultStateBytes)
{
    auto& editor = makeEditor();
    EXPECT_EQ (Quill::buildPresetText (editor).toStdString(), defaultPreset);

    target().getParentDirectory().createDirectory();
    // Called with the editor and the chosen file, as the save dialog's completion would be.
    Quill::finishPresetSave (&editor, target());
    EXPECT_EQ (readBytes (target()), defaultPreset);
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (PresetFile, ChangedStateBytes)
{
    auto& editor = makeEditor();
    changeEveryControl();
    target().getParentDirectory().createDirectory();
    Quill::finishPresetSave (&editor, target());
    EXPECT_EQ (readBytes (target()), changedPreset);
}

TEST_F (PresetFile, OverwritingALongerFileLeavesNoTraceOfIt)
{
    auto& editor = makeEditor();
    target().getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (target(), std::string (10000, 'z') + "\r\nold tail"));
    Quill::finishPresetSave (&editor, target());
    EXPECT_EQ (readBytes (target()), defaultPreset);
    // The file is replaced in full rather than written over its start, and no temporary or backup
    // file is left beside it.
    EXPECT_EQ (folderEntries (target().getParentDirectory()), std::vector<std::string> { "preset.h" });
}

TEST_F (PresetFile, CancelledDialogTouchesNothing)
{
    auto& editor = makeEditor();
    const auto before = folderEntries (home);
    // An empty File is what a cancelled dialog gives; nothing is created under home and no message
    // is shown.
    Quill::finishPresetSave (&editor, juce::File());
    EXPECT_EQ (folderEntries (home), before);
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (PresetFile, UnwritableTargetShowsAMessageAndWritesNothing)
{
    auto& editor = makeEditor();
    // The folder the user picked is a plain file: nothing can be created in it.
    const auto blocker = home.getChildFile ("not-a-folder");
    ASSERT_TRUE (writeBytes (blocker, "keep me"));
    const auto file = blocker.getChildFile ("preset.h");

    Quill::finishPresetSave (&editor, file);

    EXPECT_EQ (readBytes (blocker), "keep me");
    EXPECT_FALSE (file.exists());
    ASSERT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (log.messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (log.messages[0].title, "Ferrovox");
    // The message names the full path that could not be written.
    EXPECT_EQ (log.messages[0].message, "The preset could not be saved to " + file.getFullPathName() + ".");
}

TEST_F (PresetFile, TargetIsAFolderShowsAMessageAndKeepsIt)
{
    auto& editor = makeEditor();
    const auto folder = home.getChildFile ("Documents/taken");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (writeBytes (folder.getChildFile ("inside.txt"), "x"));

    // A folder at the target path is kept with its contents, one message is logged, and nothing
    // new appears beside the folder.
    Quill::finishPresetSave (&editor, folder);
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (readBytes (folder.getChildFile ("inside.txt")), "x");
    EXPECT_EQ (log.messages.size(), 1u);
    EXPECT_EQ (folderEntries (folder.getParentDirectory()), std::vector<std::string> { "taken" });
}

TEST_F (PresetFile, ClosedEditorMakesTheCompletionDoNothing)
{
    auto& editor = makeEditor();
    // The completion sees the editor through a SafePointer; once the editor is closed it is null
    // and finishPresetSave must do nothing.
    juce::Component::SafePointer<Quill::BaseEditor> owner (&editor);
    closeEditor (editor);
    ASSERT_EQ (owner.getComponent(), nullptr);

    target().getParentDirectory().createDirectory();
    Quill::finishPresetSave (owner, target());
    EXPECT_FALSE (target().exists());
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (PresetFile, EditorClosedWhileTheDialogIsOpen)
{
    auto& editor = makeEditor();
    editor.setVisible (true);
    editor.addToDesktop (0);
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();

    auto& desktop = juce::Desktop::getInstance();
    editor.getMenu().menuAction (Quill::Menu::saveUserPreset);
    // The save dialog shows up as one more desktop window.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return desktop.getNumComponents() > windowsBefore; })) << "the save dialog did not open";

    // Closing the window takes the dialog with it; its completion never runs.
    closeEditor (editor);
    // One fewer than before: the dialog and the editor's own window are both gone.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return desktop.getNumComponents() == windowsBefore - 1; }));
    runMessageLoop (200);
    EXPECT_EQ (folderEntries (home.getChildFile ("Documents")).size(), 0u);
    EXPECT_TRUE (log.messages.empty());
}

TEST_F (PresetFile, LeverWithoutAChoiceParameterIsLeftOut)
{
    auto& editor = makeEditor();
    // A toggle on a continuous parameter, one on no parameter at all, and a switch on a knob's parameter.
    editor.addToggle (std::make_unique<Quill::Toggle> (Quill::loadProductImage ("SwitchMode_png"), juce::Rectangle<int>()),
                      Quill::indexOf (Quill::Control::mix));
    editor.addToggle (std::make_unique<Quill::Toggle> (Quill::loadProductImage ("SwitchMode_png"), juce::Rectangle<int>()),
                      Quill::numControls);
    editor.addThreeWaySwitch (
        std::make_unique<Quill::ThreeWaySwitch> (Quill::loadProductImage ("SwitchVUMeter_png"), juce::Rectangle<int> { 0, 0, 44, 44 }),
        Quill::indexOf (Quill::Control::input));
    EXPECT_EQ (Quill::buildPresetText (editor).toStdString(), defaultPreset);
}

TEST_F (PresetFile, ChoiceIndexOutsideTheListGivesAnEmptyName)
{
    auto& editor = makeEditor();
    // The lever is moved past the parameter's last choice without its attachment noticing.
    editor.getSwitches()[0]->setRange (0.0, 5.0, 1.0);
    editor.getSwitches()[0]->setValue (4.0, juce::dontSendNotification);
    const auto text = Quill::buildPresetText (editor);
    EXPECT_TRUE (text.endsWith ("VU Mode: 4 \r\n")) << text;
}
