/*
 * Tests the preset bar built over a processor. Its box lists the processor's nine factory programs
 * with ids 1 to 9 and shows nothing selected, whatever program is current. Choosing an entry loads
 * that program into the parameters once the message loop has run. The editor owns such a bar but
 * never adds it to its panel.
 */
#include "EditorTestSupport.h"

using namespace EditorTest;

namespace
{
struct PresetBar : EditorFixture
{
    // The value a parameter holds after being set to `normalised`: choices snap to an index.
    float heldValue (const juce::String& id, float normalised) const
    {
        auto& p = *processor->getValueTreeState().getParameter (id);
        // Converting out of and back into the 0 to 1 range snaps a choice parameter to its nearest
        // index, so the comparison matches what the parameter really stores.
        return p.convertTo0to1 (p.convertFrom0to1 (normalised));
    }
};
} // namespace

TEST_F (PresetBar, ListsTheNineFactoryProgramsWithIdsFromOne)
{
    Quill::PresetManager bar (*processor);
    const auto& box = bar.getPresetBox();
    ASSERT_EQ (processor->getNumPrograms(), 9);
    ASSERT_EQ (box.getNumItems(), 9);
    for (int i = 0; i < 9; ++i)
    {
        // Ids start at one because a combo box reports id 0 when nothing is selected.
        EXPECT_EQ (box.getItemId (i), i + 1);
        EXPECT_EQ (box.getItemText (i), processor->getProgramName (i));
        EXPECT_TRUE (box.getItemText (i).isNotEmpty());
    }
    EXPECT_EQ (box.getItemText (2), processor->getProgram (2).name);
}

TEST_F (PresetBar, ShowsNoPresetSelectedWhateverProgramIsCurrent)
{
    prepare();
    processSilence (0.01);
    processor->setCurrentProgram (4);
    ASSERT_EQ (processor->getCurrentProgram(), 4);

    Quill::PresetManager bar (*processor);
    const auto& box = bar.getPresetBox();
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "No preset Selected");
    EXPECT_EQ (box.getName(), "");
    bar.setBounds (0, 0, 120, 20);
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 120, 20));
}

TEST_F (PresetBar, ChoosingTheThirdEntryLoadsProgramTwo)
{
    prepare();
    processSilence (512.0 / 44100.0); // a processed block; the very first program change is not swallowed after it

    Quill::PresetManager bar (*processor);
    auto& box = bar.getPresetBox();
    // The box tells its listeners asynchronously, so the message loop has to run before the
    // program change can be seen.
    box.setSelectedItemIndex (2);
    runMessageLoop (50);

    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (box.getText(), processor->getProgramName (2));
    const auto& program = processor->getProgram (2);
    ASSERT_GT (program.numValues, 0);
    // Index j in program.values belongs to the parameter whose id getParameterId (j) returns.
    for (int j = 0; j < program.numValues; ++j)
    {
        const auto& id = processor->getParameterId (j);
        EXPECT_FLOAT_EQ (parameter (id.toRawUTF8()).getValue(), heldValue (id, program.values[(size_t) j])) << id;
    }
}

TEST_F (PresetBar, TheEditorsPresetBarListsTheProgramsButIsNotShown)
{
    auto& e = makeEditor();
    EXPECT_EQ (e.partsForTests().presetManager.getPresetBox().getNumItems(), 9);
    // No parent means the bar is not part of the editor's component tree.
    EXPECT_EQ (e.partsForTests().presetManager.getParentComponent(), nullptr);
    EXPECT_FALSE (e.partsForTests().presetManager.isShowing());
}
