/*
 * Closes the editor at awkward moments and checks that nothing pending reaches the destroyed
 * editor afterwards. Those moments include the about panel being shown, a meter tick being queued,
 * a right-button drag being held, and a menu, report or save dialog being open, as well as
 * parameter changes or a preset choice still on their way. closeEditor destroys the editor and
 * then pumps the message loop, so queued work gets the chance to run.
 * expectProcessorAndNewEditorWork then processes audio, opens a fresh editor and checks that its
 * needle follows the engine. A right-button press on Input or MakeUp turns on the processor's
 * link, and destroying the editor must turn it off.
 */
#include "EditorTestSupport.h"

#include <thread>

using namespace EditorTest;

namespace
{
struct EditorLifetime : EditorFixture
{
    // Reads the processor's link flag directly, so it does not depend on any editor still
    // existing.
    bool linkEnabled() const { return processor->inputMakeUpLink->enabled; }

    static int modalComponents() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    // The host closes the window; whatever was pending then gets its chance to run.
    void closeEditor()
    {
        editor.reset();
        runMessageLoop (200);
    }

    // What is left of the plug-in still works, and a new window opens normally.
    void expectProcessorAndNewEditorWork()
    {
        processSilence (0.1);
        makeEditor();
        EXPECT_FALSE (aboutIsShown());
        runMessageLoop (100);
        // After 100 ms the new editor's timer has copied the engine's meter value into the needle.
        EXPECT_EQ (needle().getValue(), processor->dsp().getMeterValue (0));
        editor.reset();
    }
};
} // namespace

TEST_F (EditorLifetime, ClosingWhileTheAboutPanelIsShown)
{
    prepare();
    makeEditor();
    showOnDesktop();
    // This click opens the about panel, as the assertion on the next line requires.
    mouse().click ({ 637.0f, 287.0f });
    ASSERT_TRUE (aboutIsShown());
    closeEditor();
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, ClosingWhileTheMeterTimerRuns)
{
    prepare();
    makeEditor();
    processSilence (0.2);
    runMessageLoop (100);
    ASSERT_TRUE (editor->isTimerRunning());
    ASSERT_EQ (editor->getNumMeters(), 1);
    // The message thread is busy for a while: the timer's next tick is queued, then the
    // window closes before it is delivered.
    juce::Thread::sleep (100);
    closeEditor();
    processSilence (0.2);
    runMessageLoop (100);
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, ClosingDuringARightButtonDragSwitchesTheLinkOff)
{
    for (const char* id : { "Input", "MakeUp" })
    {
        makeEditor();
        showOnDesktop();
        Mouse m (*editor);
        const auto from = centreOf (knob (id));
        m.press (from, juce::ModifierKeys::rightButtonModifier);
        // Drags 10 pixels up while the right button is held, so the link is on and still waiting
        // for a release.
        m.dragTo (from + juce::Point<float> (0.0f, -10.0f));
        ASSERT_TRUE (linkEnabled()) << id;

        // The release never comes.
        closeEditor();
        EXPECT_FALSE (linkEnabled()) << id;

        // Checks that the link is really off: moving either parameter must leave the other one
        // where it was.
        const float makeUp = value ("MakeUp");
        const float input = value ("Input");
        setParameter ("Input", 0.9f);
        EXPECT_EQ (value ("MakeUp"), makeUp) << id << ": Input moved alone";
        setParameter ("MakeUp", 0.2f);
        EXPECT_EQ (value ("Input"), 0.9f) << id;
        // Restores Input so that the next round of the loop starts from the same value.
        setParameter ("Input", input);
    }
}

TEST_F (EditorLifetime, ClosingRightAfterTheRightButtonPressStillSwitchesTheLinkOff)
{
    makeEditor();
    showOnDesktop();
    Mouse (*editor).press (centreOf (knob ("Input")), juce::ModifierKeys::rightButtonModifier);
    ASSERT_TRUE (linkEnabled());
    editor.reset();
    // Checks right after reset, with no message loop run in between.
    EXPECT_FALSE (linkEnabled()) << "switched off by the destructor itself, not by a later callback";
}

TEST_F (EditorLifetime, ClosingWithTheSettingsMenuOpen)
{
    makeEditor();
    showOnDesktop();
    // A right-click on the panel at (300, 20) opens the settings menu.
    mouse().click ({ 300.0f, 20.0f }, juce::ModifierKeys::rightButtonModifier);
    runMessageLoop (30);
    ASSERT_GT (modalComponents(), 0) << "the menu is open";

    closeEditor();
    // Whatever the menu does next, choosing nothing or an item, it must not reach the editor.
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (100);
    EXPECT_EQ (modalComponents(), 0);
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, ClosingWithAMenuShownWithoutAWindow)
{
    makeEditor();
    // Shows the menu with no window on the desktop.
    editor->getMenu().show();
    closeEditor();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (100);
    EXPECT_EQ (modalComponents(), 0);
}

TEST_F (EditorLifetime, ClosingWithTheInformationReportOpen)
{
    prepare();
    makeEditor();
    showOnDesktop();
    editor->getMenu().menuAction (Quill::Menu::showPluginInfo);
    runMessageLoop (50);
    ASSERT_GT (modalComponents(), 0) << "the report is open";

    closeEditor();
    // Closes the report, which outlives the editor as a modal component.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessageLoop (100);
    EXPECT_EQ (modalComponents(), 0);
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, ClosingWithTheSaveDialogOpen)
{
    makeEditor();
    showOnDesktop();
    editor->getMenu().menuAction (Quill::Menu::saveUserPreset);
    runMessageLoop (100);

    closeEditor();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessageLoop (100);
    EXPECT_EQ (modalComponents(), 0);
    // Looks for .h files anywhere under the test home directory, and finding none shows that
    // cancelling saved no preset.
    EXPECT_EQ (home.findChildFiles (juce::File::findFiles, true, "*.h").size(), 0) << "nothing was saved";
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, ClosingWithParameterUpdatesPendingFromAnotherThread)
{
    makeEditor();
    // Changes from a host thread reach the controls asynchronously, through their attachments.
    std::thread automation ([this] {
        for (int i = 0; i < 50; ++i)
            for (const char* id : { "Input", "Thresh", "Power", "VU Mode", "Mix" })
                parameter (id).setValueNotifyingHost ((float) (i % 3) * 0.5f);
    });
    automation.join();
    closeEditor();
    EXPECT_EQ (value ("Input"), 0.5f);
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, ClosingWithAPresetChoiceNotYetDelivered)
{
    prepare();
    processSilence (0.05);
    makeEditor();
    const int program = processor->getCurrentProgram();
    editor->partsForTests().presetManager.getPresetBox().setSelectedItemIndex (2); // delivered asynchronously
    closeEditor();
    EXPECT_EQ (processor->getCurrentProgram(), program) << "the choice died with its window";
    expectProcessorAndNewEditorWork();
}

TEST_F (EditorLifetime, OpeningAndClosingManyTimes)
{
    prepare();
    for (int i = 0; i < 5; ++i)
    {
        makeEditor();
        showOnDesktop();
        processSilence (0.05);
        runMessageLoop (50);
        // Opens the about panel on rounds 0, 2 and 4, so that closings both with and without it
        // are repeated.
        if (i % 2 == 0)
            mouse().click ({ 637.0f, 287.0f });
        editor.reset();
    }
    runMessageLoop (100);
    EXPECT_EQ (modalComponents(), 0);
    // Every window opened during the loop must be gone from the desktop.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
