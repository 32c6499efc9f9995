/*
 * Keeps the family's shared preferences in a JSON file of three string keys. Three tables tie each
 * choice to its stored name and, for sensitivity and size, to its drag distance or scale. rowWhere
 * looks rows up in either direction and falls back to a table's first row. Reading never fails: a
 * missing file, bad JSON, or unknown or non-string values give defaults. Saving rereads the file,
 * merges it with this copy and writes through a temporary file that replaces the old one.
 */
#include "UserSettings.h"

namespace Quill
{

namespace
{
const char* const knobModeKey = "knob_mode";
const char* const knobSensitivityKey = "knob_sensitivity";
const char* const uiSizeKey = "gui_size";

// The lower sensitivities carry the larger pixel counts; dragPixels returns them.
constexpr int normalDragPixels = 215;
constexpr int mediumDragPixels = 290;
constexpr int lowDragPixels = 370;

struct KnobModeRow
{
    UserSettings::KnobMode mode;
    const char* name;
};

struct SensitivityRow
{
    UserSettings::KnobSensitivity sensitivity;
    const char* name;
    int pixels;
};

struct SizeRow
{
    UserSettings::UiSize size;
    const char* name;
    float scale;
};

// The first row of each table is the default.
const KnobModeRow knobModes[] = {
    { UserSettings::KnobMode::linear, "linear" },
    { UserSettings::KnobMode::circular, "circular" },
};

const SensitivityRow sensitivities[] = {
    { UserSettings::KnobSensitivity::normal, "normal", normalDragPixels },
    { UserSettings::KnobSensitivity::medium, "medium", mediumDragPixels },
    { UserSettings::KnobSensitivity::low, "low", lowDragPixels },
};

// m comes first so that a missing or unknown size reads as 1.0, the same as Choices' default; the
// menu lists the sizes in another order.
const SizeRow sizes[] = {
    { UserSettings::UiSize::m, "m", 1.0f },
    { UserSettings::UiSize::xs, "xs", 0.8f },
    { UserSettings::UiSize::s, "s", 0.9f },
    { UserSettings::UiSize::l, "l", 1.1f },
    { UserSettings::UiSize::xl, "xl", 1.5f },
    { UserSettings::UiSize::xxl, "xxl", 2.0f },
};

// The row whose `field` equals `value`; the table's first row when none does.
template <typename Row, size_t size, typename Field, typename Value>
const Row& rowWhere (const Row (&table)[size], Field Row::*field, const Value& value)
{
    // A plain linear scan. For names, the juce::String read from the file is compared by content
    // with each row's C string, so "XL" matches no row and yields m.
    for (const auto& row : table)
        if (value == row.*field)
            return row;
    return table[0];
}

// Returns an empty string when the JSON is not an object, or when the key's value is missing or is
// not a string, such as a number.
juce::String stringProperty (const juce::var& json, const char* key)
{
    if (auto* object = json.getDynamicObject())
    {
        const auto& value = object->getProperty (key);
        if (value.isString())
            return value.toString();
    }
    return {};
}

juce::var parseFile (const juce::File& file)
{
    // Returns a void var for an unset or missing file, or for text that fails to parse;
    // stringProperty then finds nothing and every key gets its default.
    if (file == juce::File() || ! file.existsAsFile())
        return {};
    juce::var result;
    if (juce::JSON::parse (file.loadFileAsString(), result).failed())
        return {};
    return result;
}

UserSettings::Choices choicesIn (const juce::var& json)
{
    UserSettings::Choices choices;
    // Only exact, lower-case names count; anything else is the key's default.
    choices.knobMode = rowWhere (knobModes, &KnobModeRow::name, stringProperty (json, knobModeKey)).mode;
    choices.knobSensitivity = rowWhere (sensitivities, &SensitivityRow::name, stringProperty (json, knobSensitivityKey)).sensitivity;
    choices.uiSize = rowWhere (sizes, &SizeRow::name, stringProperty (json, uiSizeKey)).size;
    return choices;
}

bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;
    // A plain file with the folder's name stands in the way; the folder wins.
    folder.deleteFile();
    return folder.createDirectory().wasOk() && folder.isDirectory();
}
} // namespace

juce::File UserSettings::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quillmore/settings.json");
}

UserSettings::UserSettings (juce::File settingsFile)
    : file (std::move (settingsFile))
{
}

void UserSettings::load()
{
    choices = read (file);
}

UserSettings::Choices UserSettings::read (const juce::File& settingsFile)
{
    return choicesIn (parseFile (settingsFile));
}

bool UserSettings::save (Key changed) const
{
    // Nothing is written when no file is set or its parent folder cannot be made.
    if (file == juce::File() || ! makeFolder (file.getParentDirectory()))
        return false;

    // Another editor may have written since this one opened: what the file holds now wins for
    // every key but the one picked here. A key the file lacks comes from this copy.
    const auto onDisk = parseFile (file);
    const auto fromFile = choicesIn (onDisk);
    // A key counts as lacking when its value is missing, empty or not a string.
    const auto lacks = [&onDisk] (const char* key) { return stringProperty (onDisk, key).isEmpty(); };

    // Example: this copy holds circular, low and xl, and uiSize is saved while the file holds
    // linear, normal and m; the file then gets linear, normal and xl.
    auto merged = choices;
    if (changed != Key::knobMode && ! lacks (knobModeKey))
        merged.knobMode = fromFile.knobMode;
    if (changed != Key::knobSensitivity && ! lacks (knobSensitivityKey))
        merged.knobSensitivity = fromFile.knobSensitivity;
    if (changed != Key::uiSize && ! lacks (uiSizeKey))
        merged.uiSize = fromFile.uiSize;

    juce::DynamicObject::Ptr json (new juce::DynamicObject());
    json->setProperty (knobModeKey, nameOf (merged.knobMode));
    json->setProperty (knobSensitivityKey, nameOf (merged.knobSensitivity));
    json->setProperty (uiSizeKey, nameOf (merged.uiSize));

    juce::MemoryOutputStream text;
    json->writeAsJSON (text, 0, false, 15);
    return replaceFileAtomically (file, text.getData(), text.getDataSize());
}

// An enum value in no row falls back to the first row's name.
const char* UserSettings::nameOf (KnobMode mode) noexcept
{
    return rowWhere (knobModes, &KnobModeRow::mode, mode).name;
}

const char* UserSettings::nameOf (KnobSensitivity sensitivity) noexcept
{
    return rowWhere (sensitivities, &SensitivityRow::sensitivity, sensitivity).name;
}

const char* UserSettings::nameOf (UiSize size) noexcept
{
    return rowWhere (sizes, &SizeRow::size, size).name;
}

int UserSettings::dragPixels (KnobSensitivity sensitivity) noexcept
{
    return rowWhere (sensitivities, &SensitivityRow::sensitivity, sensitivity).pixels;
}

float UserSettings::scaleFactor (UiSize size) noexcept
{
    return rowWhere (sizes, &SizeRow::size, size).scale;
}

// The stream is unbuffered so that a short write (full disk, file-size limit) is reported
// instead of being lost in a flush.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    // The temporary file sits beside the target as a hidden file; if it is not moved over the
    // target, it is deleted when this object goes out of scope.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 0);
        if (! out.openedOk())
            return false;
        // Zero bytes skip the write and leave an empty file to move into place.
        if (size > 0 && ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // Moves the finished file over the target; returns false when that fails.
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace Quill
