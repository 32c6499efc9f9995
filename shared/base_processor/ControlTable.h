#pragma once

// A product declares its controls once, as a table of rows on its own control enum: identity,
// kind, default, choices, how the value reads as text, and the conversions between the
// normalised value and the control's unit. The processor base creates the parameters from the
// rows (BaseProcessor::createControls), the engine converts through them, editors and tools
// name controls through them. No framework here: engines and tools include it too.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace Quill
{

// A control's processor index: its enumerator's value. The engine, the saved state and the
// programs know controls by it, so a product's enum lists its controls in index order.
template <typename Control, std::enable_if_t<std::is_enum_v<Control>, int> = 0>
constexpr int indexOf (Control c) noexcept
{
    return static_cast<int> (c);
}

enum class ControlKind
{
    choice,
    // 0..1, read as a quantity rising in proportion
    linear,
    // 0..1, read as a quantity rising by a constant ratio (only positive quantities read back)
    logarithmic,
    // 0..1, read as a percentage by the family's generic rule for ranges
    percentage
};

// Everything about a control but its enumerator: what the processor needs to make its parameter.
struct ControlDescription
{
    static constexpr int maxChoices = 8;

    std::string_view id; // also the name the host shows
    ControlKind kind;
    float defaultValue; // normalised, or the choice index
    std::array<const char*, maxChoices> choices;
    int numChoices;
    // Continuous controls: the unit's text, decimals shown, the shown quantity per unit (1000 for
    // milliseconds of a time in seconds), and the conversions.
    const char* suffix;
    int decimals;
    double textScale;
    double (*toUnit) (float);
    double (*fromUnit) (double);
    bool allowKiloSuffix; // "2.4k" reads as 2400
    bool isMeta;          // moving it moves another control (a parameter link)
};

// One row of a product's table: ControlRows::choice or ControlRows::continuous make it, and
// what the row sets is named where it is set (C++17 has no designated initialisers):
//
//     ControlRows::continuous (Control::attack, "Attack", ControlKind::logarithmic, attackSeconds, attackFromSeconds)
//         .byDefault (0.5f).unit (" ms").decimalsShown (1).shownTimes (1000.0)
template <typename Control>
struct ControlRow : ControlDescription
{
    Control control;

    // The normalised default, or the choice index.
    constexpr ControlRow byDefault (float value) const { return with (&ControlDescription::defaultValue, value); }
    // The unit's text after the number, and how many decimals the number shows.
    constexpr ControlRow unit (const char* text) const { return with (&ControlDescription::suffix, text); }
    constexpr ControlRow decimalsShown (int count) const { return with (&ControlDescription::decimals, count); }
    // The quantity shown per unit (1000 for milliseconds of a time in seconds); 1 unless set.
    constexpr ControlRow shownTimes (double scale) const { return with (&ControlDescription::textScale, scale); }
    // "2.4k" reads as 2400.
    constexpr ControlRow acceptingKilo() const { return with (&ControlDescription::allowKiloSuffix, true); }
    // Moving it moves another control (a parameter link).
    constexpr ControlRow movingAnotherControl() const { return with (&ControlDescription::isMeta, true); }

private:
    template <typename Field, typename Value>
    constexpr ControlRow with (Field ControlDescription::*field, Value value) const
    {
        ControlRow row = *this;
        row.*field = value;
        return row;
    }
};

namespace ControlRows
{
// A choice among `names`; its default is the first unless byDefault names another index.
template <typename Control, std::size_t N>
constexpr ControlRow<Control> choice (Control c, std::string_view id, const char* const (&names)[N])
{
    static_assert (N >= 2 && N <= (std::size_t) ControlDescription::maxChoices);
    std::array<const char*, ControlDescription::maxChoices> list {};
    for (std::size_t i = 0; i < N; ++i)
        list[i] = names[i];
    return { { id, ControlKind::choice, 0.0f, list, (int) N, "", 0, 1.0, nullptr, nullptr, false, false }, c };
}

// A continuous control and the conversions between its normalised value and its unit; the
// rest (default, unit text, decimals) follows by name.
template <typename Control>
constexpr ControlRow<Control> continuous (Control c, std::string_view id, ControlKind kind, double (*toUnit) (float), double (*fromUnit) (double))
{
    return { { id, kind, 0.0f, {}, 0, "", 0, 1.0, toUnit, fromUnit, false, false }, c };
}
} // namespace ControlRows

// The row of `c`; the table must be in index order (see isInIndexOrder).
template <typename Control, std::size_t N>
constexpr const ControlRow<Control>& rowOf (const std::array<ControlRow<Control>, N>& table, Control c) noexcept
{
    return table[(std::size_t) indexOf (c)];
}

// A row out of place would give a control another's identity: a product asserts this of its table.
template <typename Control, std::size_t N>
constexpr bool isInIndexOrder (const std::array<ControlRow<Control>, N>& table) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        if (indexOf (table[i].control) != (int) i)
            return false;
    return true;
}

// A raw value (choice index, or normalised) as the normalised 0..1 a program or host sets.
constexpr float normalisedValue (const ControlDescription& info, float raw) noexcept
{
    return info.kind == ControlKind::choice ? raw / (float) (info.numChoices - 1) : raw;
}

// A factory program: its name and the controls it moves away from their defaults.
template <typename Control>
struct ProgramSettingOf
{
    Control control;
    float value; // the choice index, or normalised
};

template <typename Control, std::size_t MaxSettings>
struct ProgramRow
{
    const char* name;
    std::array<ProgramSettingOf<Control>, MaxSettings> settings;
    int numSettings;
};

template <typename Control, std::size_t MaxSettings, typename... Settings>
constexpr ProgramRow<Control, MaxSettings> programRow (const char* name, Settings... settings)
{
    static_assert (sizeof...(Settings) <= MaxSettings);
    return { name, { settings... }, (int) sizeof...(settings) };
}

// Every control's normalised value in a program, in index order: the defaults, then the
// program's own settings.
template <typename Control, std::size_t N, std::size_t MaxSettings>
constexpr std::array<float, N> programValues (const std::array<ControlRow<Control>, N>& table,
                                              const ProgramRow<Control, MaxSettings>& program) noexcept
{
    std::array<float, N> values {};
    for (const auto& row : table)
        values[(std::size_t) indexOf (row.control)] = normalisedValue (row, row.defaultValue);
    for (int i = 0; i < program.numSettings; ++i)
    {
        const auto& s = program.settings[(std::size_t) i];
        values[(std::size_t) indexOf (s.control)] = normalisedValue (rowOf (table, s.control), s.value);
    }
    return values;
}

} // namespace Quill
