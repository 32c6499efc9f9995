/*
 * Shows a combo box of the processor's programs and switches program when one is picked.
 */
#include "PresetManager.h"

#include "shared/base_processor/BaseProcessor.h"

namespace Quill
{

PresetManager::PresetManager (BaseProcessor& p)
    : processor (p)
{
    presetBox.setTextWhenNothingSelected ("No preset Selected");
    // Item ids are offset by one because a combo box keeps id 0 for no selection. onChange passes
    // the list position, not the id.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        presetBox.addItem (processor.getProgramName (i), processor.getProgram (i).index + 1);
    presetBox.onChange = [this] { processor.setCurrentProgram (presetBox.getSelectedItemIndex()); };
    addAndMakeVisible (presetBox);
}

void PresetManager::resized()
{
    presetBox.setBounds (0, 0, getWidth(), getHeight());
}

} // namespace Quill
