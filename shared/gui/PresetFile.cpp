/*
 * Writes the preset text: a title line, then one line per knob with its raw value, then one per
 * toggle or lever bound to a choice parameter with its index and choice name. The text goes to
 * disk as UTF-8 through replaceFileAtomically. finishPresetSave builds the text and writes it once
 * the save dialog closes.
 */
#include "PresetFile.h"

#include "BaseEditor.h"
#include "UserSettings.h"
#include "shared/base_processor/BaseProcessor.h"

namespace Quill
{

juce::String buildPresetText (const BaseEditor& owner)
{
    const juce::String lineEnd ("\r\n");
    juce::String text;
    text << "Preset for " << owner.getProductInfo().name << lineEnd << lineEnd;

    auto& state = owner.getBaseProcessor().getValueTreeState();
    // Looks up the parameter by the control's component ID; returns null when there is no such
    // parameter or it is not a choice parameter.
    const auto choiceParameter = [&state] (const juce::Component& control) {
        return dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (control.getComponentID()));
    };
    const auto choiceLine = [&] (const juce::Component& control, const juce::AudioParameterChoice& parameter, int index) {
        // An index outside the choices still writes a line, with an empty name after the number.
        const auto name = juce::isPositiveAndBelow (index, parameter.choices.size()) ? parameter.choices[index] : juce::String();
        return control.getComponentID() + ": " + juce::String (index) + " " + name + lineEnd;
    };

    for (const auto* knob : owner.getKnobs())
        text << knob->getComponentID() << ": " << juce::String (knob->getValue()) << lineEnd;

    // Only a lever bound to a choice parameter has a name for its position; any other is left out.
    for (const auto* toggle : owner.getToggles())
        if (const auto* parameter = choiceParameter (*toggle))
            text << choiceLine (*toggle, *parameter, toggle->getToggleState() ? 1 : 0);

    for (const auto* lever : owner.getSwitches())
        if (const auto* parameter = choiceParameter (*lever))
            text << choiceLine (*lever, *parameter, (int) lever->getValue());

    return text;
}

bool writePresetFile (const juce::File& file, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating null, so one byte less is written.
    return replaceFileAtomically (file, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

void finishPresetSave (const juce::Component::SafePointer<BaseEditor>& owner, const juce::File& result)
{
    // The window may have closed while the dialog was open: then there is nothing to save.
    auto* e = owner.getComponent();
    // An empty File is what a cancelled dialog returns.
    if (e == nullptr || result == juce::File())
        return;

    if (! writePresetFile (result, buildPresetText (*e)))
        e->getMenu().showMessage (juce::MessageBoxIconType::WarningIcon, e->getProductInfo().name,
                                  "The preset could not be saved to " + result.getFullPathName() + ".");
}

} // namespace Quill
