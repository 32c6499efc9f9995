#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Quill
{

class BaseEditor;

// The preset text file: every registered control's position, one line each.
juce::String buildPresetText (const BaseEditor& owner);
bool writePresetFile (const juce::File& file, const juce::String& text);

// The save dialog's completion: nothing when the editor has gone or the dialog was cancelled;
// a message when the file can't be written.
void finishPresetSave (const juce::Component::SafePointer<BaseEditor>& owner, const juce::File& result);

} // namespace Quill
