#pragma once

#include <juce_core/juce_core.h>

namespace Quill
{

// The per-user preferences every product of the family shares: knob mode, knob sensitivity and
// window scale, kept in one small JSON file. Each open editor holds its own copy; a save merges
// it with what the file holds by then, so a choice made in another window is not lost.
class UserSettings
{
public:
    enum class KnobMode
    {
        linear,
        circular
    };

    enum class KnobSensitivity
    {
        normal,
        medium,
        low
    };

    enum class UiSize
    {
        xs,
        s,
        m,
        l,
        xl,
        xxl
    };

    enum class Key
    {
        knobMode,
        knobSensitivity,
        uiSize
    };

    struct Choices
    {
        KnobMode knobMode = KnobMode::linear;
        KnobSensitivity knobSensitivity = KnobSensitivity::normal;
        UiSize uiSize = UiSize::m;

        bool operator== (const Choices& other) const
        {
            return knobMode == other.knobMode && knobSensitivity == other.knobSensitivity && uiSize == other.uiSize;
        }
    };

    // "settings.json" in the family's folder of the user's application data.
    static juce::File defaultFile();

    explicit UserSettings (juce::File settingsFile = defaultFile());

    const juce::File& getFile() const noexcept { return file; }
    const Choices& getChoices() const noexcept { return choices; }

    // Replaces this copy with what the file holds; defaults stand in for whatever is missing,
    // unreadable or unknown. Never writes.
    void load();

    void set (KnobMode mode) noexcept { choices.knobMode = mode; }
    void set (KnobSensitivity sensitivity) noexcept { choices.knobSensitivity = sensitivity; }
    void set (UiSize size) noexcept { choices.uiSize = size; }

    // Writes the file: `changed` from this copy, every other key as the file holds it now (or
    // from this copy when the file lacks it). The old file stays whole when the write fails;
    // returns false then.
    bool save (Key changed) const;

    static Choices read (const juce::File& settingsFile);

    // The texts the file stores, and what each choice does to an editor.
    static const char* nameOf (KnobMode mode) noexcept;
    static const char* nameOf (KnobSensitivity sensitivity) noexcept;
    static const char* nameOf (UiSize size) noexcept;
    static int dragPixels (KnobSensitivity sensitivity) noexcept;
    static float scaleFactor (UiSize size) noexcept;

private:
    juce::File file;
    Choices choices;
};

// Writes the bytes to a hidden file beside `target` and moves it over the target, so that a
// failed write never leaves a truncated file in place of the old one.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size);

} // namespace Quill
